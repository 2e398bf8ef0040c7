/*
 * Tries the installed locales first, then compiles one and points LOCPATH at it; the destructor
 * undoes both.
 */
#include "tests/support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

CommaLocale::CommaLocale() {
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, candidate)) {
            name = candidate;
            return;
        }
    char pattern[] = "/tmp/qell-comma-locale-XXXXXX";
    if (!mkdtemp(pattern)) return;
    private_dir = pattern;
    std::string command = "localedef -i de_DE -f UTF-8 " + private_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // private_dir is already set, so the destructor still removes the folder.
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", private_dir.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) name = "de_DE.UTF-8";
}

CommaLocale::~CommaLocale() {
    // Goes back to "C", not to whatever locale was in force before.
    std::setlocale(LC_NUMERIC, "C");
    if (!private_dir.empty()) {
        unsetenv("LOCPATH");
        std::filesystem::remove_all(private_dir);
    }
}
