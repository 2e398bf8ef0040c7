/*
 * Passes the command line through unchanged; qell_main's return value becomes the exit status.
 */
#include "window/main.h"

int main(int argc, char** argv) { return qell_main(argc, argv); }
