#include "model/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/main.h"

namespace {

// The options with their usage texts and help lines, in the order the help
// shows them. The short forms carry a single newline as description, so each
// group of long and short forms ends with an empty line.
struct OptionHelp {
    const char* usage;
    const char* description;
};

const OptionHelp option_help[] = {
    {"-cols <c>", "display <c> columns"},
    {"-c <c>", "\n"},
    {"-rows <r>", "display <r> rows"},
    {"-r <r>", "\n"},
    {"-size <r> <c>", "display <r> rows by <c> columns"},
    {"-s <r> <c>", "\n"},
    {"-sheet <sheet>", "select sheet number to load\n"},
    {"-position <x> <y>", "display window at position (<x>,<y>)"},
    {"-pos <x> <y>", ""},
    {"-p <x> <y>", "\n"},
    {"-nolocale", "do not set the locale from the LANG variable\n"},
    {"-class <txt>", "set the class name of this instance\n"},
    {"-verbose", "show diagnostic messages at startup\n"},
    {"-version", "show version number"},
    {"-v", "\n"},
    {"-help", "show this help"},
    {"-h", "\n"},
};

const char* usage_program_name() {
    const char* name = program_name();
    return name ? name : "qellite";
}

}  // namespace

// The options that override settings (-rows, -cols, -size, -position) are
// not taken yet: every word that is not an option is a file name candidate,
// and the first such word is the file name.
char* parse_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] != '-') return argv[i];
    return nullptr;
}

void exit_with_usage() {
    fprintf(stderr, "usage: %s [<options>] [<filename>]\n", usage_program_name());
    exit(1);
}

int print_usage(int, char**) {
    int width = 0;
    for (const OptionHelp& row : option_help) {
        int length = static_cast<int>(strlen(row.usage));
        if (length > width) width = length;
    }
    printf("usage: %s [<options>] [<filename>]\n", usage_program_name());
    printf("\n %*s    %s\n", -width, "<filename>", "name of spreadsheet file to load");
    printf("\noptions:\n\n");
    for (const OptionHelp& row : option_help) printf(" %*s    %s\n", -width, row.usage, row.description);
    fflush(stdout);
    exit(1);
}

int print_version(int, char**) {
    printf(" Version %s\n", QELL_VERSION);
    fflush(stdout);
    exit(1);
}
