// Files written and read the safe way.
//
// A save never leaves a half-written file where the old one was: the file
// is written beside the target under a unique name (mkstemp), every write,
// the flush and the close are checked, and only then is it renamed over the
// target, keeping the old file's permissions; a symbolic link is saved
// through to the file it names. On failure the new file is removed and the
// old one stays. While a save is open a file size limit makes a write fail
// instead of ending the program.
//
// Input files are opened only when they are regular files, so that a FIFO
// or a device can never hold a reader up.
#pragma once
#include <csignal>
#include <cstdio>
#include <string>

class SafeSave {
public:
    SafeSave() = default;
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;
    // Removes the new file unless it was committed.
    ~SafeSave();

    // Creates the new file beside the target of the path; null with the
    // error (a message number) when it cannot be made.
    FILE* open(const char* path);
    // The open file (null once it was handed over or closed).
    FILE* file() const { return file_; }
    // The caller's stream takes the file over and closes it itself.
    FILE* hand_over();
    // The file named by the path after its links were followed.
    const std::string& target() const { return target_; }
    int error() const { return error_; }
    // The system's error (errno) of the failure, 0 when none was seen.
    int system_error() const { return system_error_; }

    // Flushes the file to the disk and closes it (when still held), then
    // renames it over the target. written: the caller's writes all worked;
    // closed_ok: the caller's own close of a handed-over file worked. True
    // when the target now holds the new file; else it is removed.
    bool commit(bool written, bool closed_ok = true);

private:
    std::string target_;
    std::string temporary_;
    FILE* file_ = nullptr;
    int error_ = 0;
    int system_error_ = 0;
    bool committed_ = false;
    bool signal_saved_ = false;
    struct sigaction old_action_ = {};
};

// The path as the reports show it, with the system's reason of a failure
// after it ("path: No space left on device"); the path alone for 0.
std::string path_with_reason(const char* path, int system_error);
// The system's reason (strerror) as text of the character set.
std::string system_reason_text(int system_error);

// Flushes a written file and its data to the disk; false when any write,
// the flush or the sync failed.
bool flush_to_disk(FILE* file);

// Opens a regular file for reading without blocking on a FIFO or a device:
// null with the error (a message number: QL3_OPEN_FAIL when it does not
// open, NO_FILE_ACCESS when it is not a regular file) and, when given, the
// system's error of a file that does not open.
FILE* open_regular_input(const char* path, int* error, int* system_error = nullptr);
