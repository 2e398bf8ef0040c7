/*
 * File helpers for tests, resting on streams, the ls command and tmpfs mounts. SmallMounts
 * remembers its mount points for the destructor, and fill_file_system can then use up the space of
 * such a mount.
 */
#include "tests/support/file_text.h"

#include <sys/mount.h>
#include <sys/stat.h>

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
    // The sorted order of the names is that of ls; when the pipe cannot be opened the list is
    // empty.
    FILE* pipe = popen(command.c_str(), "r");
    char line[512];
    while (pipe && fgets(line, sizeof line, pipe)) {
        line[strcspn(line, "\n")] = '\0';
        names.push_back(line);
    }
    if (pipe) pclose(pipe);
    return names;
}

SmallMounts::~SmallMounts() {
    // MNT_DETACH takes the mount out of the tree even while files on it are open.
    for (const std::string& point : points_) umount2(point.c_str(), MNT_DETACH);
}

bool SmallMounts::mount_at(const std::string& folder, bool read_only) {
    if (mkdir(folder.c_str(), 0700) != 0) return false;
    const std::string options = read_only ? "ro,size=64k" : "size=64k";
    if (mount("tmpfs", folder.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) != 0) return false;
    // Recorded only after the mount succeeded, so the destructor unmounts nothing else.
    points_.push_back(folder);
    return true;
}

bool fill_file_system(const std::string& folder) {
    FILE* filler = fopen((folder + "/filler").c_str(), "w");
    if (!filler) return false;
    const std::string block(4096, 'x');
    // Flushing every block makes a full disk show at once instead of leaving data in the stdio
    // buffer.
    while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
    }
    fclose(filler);
    return true;
}
