// Whole files read into and written from strings, byte for byte; the names
// in a folder; small file systems of a test's own; work run in a child
// process.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string read_file_text(const std::string& path);
void write_file_text(const std::string& path, const std::string& text);
// The names in the folder (dot files included), sorted.
std::vector<std::string> files_in(const std::string& dir);

// Small file systems (tmpfs of 64 KiB) a test mounts for itself, to meet
// the failures of a read-only or a full disk; each is unmounted when the
// object goes.
class SmallMounts {
  public:
    SmallMounts() = default;
    SmallMounts(const SmallMounts&) = delete;
    SmallMounts& operator=(const SmallMounts&) = delete;
    ~SmallMounts();
    // Makes the folder and mounts one there, read-only or writable: false
    // when this process may not mount.
    bool mount_at(const std::string& folder, bool read_only);

  private:
    std::vector<std::string> points_;
};
// Fills the file system of the folder with a file "filler": true once
// nothing more goes in.
bool fill_file_system(const std::string& folder);

// Runs the work in a child process and answers its exit status (the work
// ends with _exit).
template <typename Work>
int status_of_child(Work work) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(99);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
