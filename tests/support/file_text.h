// Whole files read into and written from strings, byte for byte.
#pragma once
#include <string>

// The file's bytes; empty when it cannot be read.
std::string read_file_text(const std::string& path);
void write_file_text(const std::string& path, const std::string& text);
