#include "tests/support/file_text.h"

#include <cstring>
#include <fstream>
#include <iterator>

std::string read_file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_file_text(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::string command = "ls -A '" + dir + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char line[512];
    while (pipe && fgets(line, sizeof line, pipe)) {
        line[strcspn(line, "\n")] = '\0';
        names.push_back(line);
    }
    if (pipe) pclose(pipe);
    return names;
}
