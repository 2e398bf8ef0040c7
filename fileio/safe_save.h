// Saving a file without ever leaving a half-written one where the old one
// was: the new file is written beside the target under a unique name
// (mkstemp) with the target's permissions, and renamed over it only when
// every write, the flush, the sync and the close succeeded; otherwise it is
// removed and the old file stays. A symbolic link is saved through to the
// file it names. While a save is open a file size limit makes writes fail
// instead of ending the program.
#pragma once
#include <csignal>
#include <cstdio>
#include <string>

struct SafeSave {
    std::string target;     // the file the save replaces (links followed)
    std::string temporary;  // the new file beside it
    FILE* file = nullptr;
    struct sigaction old_action = {};
    bool signal_saved = false;
};

// The new file, open for writing; null when the target is no regular file
// (*error NO_FILE_ACCESS), exists but cannot be written or no file can be
// made beside it (*error QL3_OPEN_FAIL). error may be null.
FILE* begin_safe_save(const char* path, SafeSave* save, int* error = nullptr);
// Renames the (closed) new file over the target when ok, else removes it;
// puts the signal disposition back. 1 when the target now holds the new file.
int commit_safe_save(SafeSave* save, int ok);
// Flushes, syncs and closes the new file, then commits it (ok and all of
// that succeeded). 1 when the target now holds the new file.
int finish_safe_save(SafeSave* save, int ok);
