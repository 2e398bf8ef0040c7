// The command line: the program's own options, usage, help and version texts.
#pragma once

constexpr char QELL_EDITION[] = "QellLite";
constexpr char QELL_VERSION[] = "4.0.6";

// The second pass over the words the toolkit left; returns the file name
// given on the command line, or null.
char* parse_command_line(int argc, char** argv);
// The usage line on standard error, then exit status 1.
[[noreturn]] void exit_with_usage();
// The help text on standard output, then exit status 1. Takes the words from
// the option on, like every option handler.
[[noreturn]] int print_usage(int count, char** words);
// " Version 4.0.6" on standard output, then exit status 1.
[[noreturn]] int print_version(int count, char** words);
