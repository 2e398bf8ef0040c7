/*
 * Saves a file by writing a temporary file in the target's folder and renaming it over the target,
 * so a save that fails before the rename leaves the old contents in place. SafeSave::open picks
 * the target and creates the temporary, the caller writes through the returned FILE or takes it
 * with hand_over, and commit flushes, closes and renames. Without a successful commit the
 * destructor deletes the temporary. The free functions word system errors for messages and open
 * input files, refusing anything but regular ones.
 */
#include "fileio/safe_file.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "model/qlg_error.h"
#include "model/text_encoding.h"

namespace {

// Bounds the walk so that links pointing at each other cannot loop forever.
constexpr int MAX_LINK_DEPTH = 40;

// The file a save writes: the path with its symbolic links followed (the
// last one may name a file that does not exist yet).
std::string save_target(const char* path) {
    std::string target = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0) break;
        link[length] = '\0';
        // A relative link counts from the folder holding the link: "a/b" linking to "c" gives
        // "a/c", while "/c" replaces the whole path.
        if (link[0] == '/') {
            target = link;
        } else {
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
}

}  // namespace

// Closes a stream still held, and restores the SIGXFSZ action that open replaced.
SafeSave::~SafeSave() {
    if (file_) fclose(file_);
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
    if (signal_saved_) sigaction(SIGXFSZ, &old_action_, nullptr);
}

FILE* SafeSave::open(const char* path) {
    if (!path || !*path) {
        error_ = QL3_OPEN_FAIL;
        return nullptr;
    }
    // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending
    // the process. The flag keeps a second open from saving the ignoring action as the old one.
    if (!signal_saved_) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old_action_);
        signal_saved_ = true;
    }
    target_ = save_target(path);
    struct stat status;
    const bool exists = stat(target_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error_ = NO_FILE_ACCESS;
        return nullptr;
    }
    // The rename needs rights on the folder only, so without this check a write-protected file
    // would be replaced.
    if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        system_error_ = errno;
        error_ = QL3_OPEN_FAIL;
        return nullptr;
    }
    size_t slash = target_.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The temporary name stays within the longest name a folder holds and
    // its path within the longest path: a file whose name or path is near
    // those limits is written under a shorter name of its own first.
    constexpr size_t added = sizeof ".." - 1 + sizeof "XXXXXX" - 1;
    // Two dots and six random characters add 8 bytes. With a PATH_MAX of 4096 and a folder part of
    // 4000 bytes, 4096 - 1 - 4000 - 8 leaves 87 for the base name.
    const size_t path_room = dir.size() + added < PATH_MAX ? PATH_MAX - 1 - dir.size() - added : 0;
    base.resize(std::min({base.size(), size_t(NAME_MAX) - added, path_room}));
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        system_error_ = errno;
        error_ = QL3_OPEN_FAIL;
        return nullptr;
    }
    temporary_ = name.data();
    if (exists) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            // Only the owner's group may differ; the permissions below stay.
        }
        // Follows fchown because a change of owner can clear the set-user-ID and set-group-ID
        // bits.
        fchmod(fd, status.st_mode & 07777);
    } else {
        // mkstemp creates the file for its owner alone, so a new file gets the usual mode here: a
        // mask of 022 gives 0644. The mask can be read only by setting it, hence the second call.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    file_ = fdopen(fd, "w");
    if (!file_) {
        system_error_ = errno;
        close(fd);
        error_ = QL3_OPEN_FAIL;
    }
    return file_;
}

// The caller now owns the stream and must close it before commit, passing the outcome as
// closed_ok; the temporary file itself stays with this object.
FILE* SafeSave::hand_over() {
    FILE* file = file_;
    file_ = nullptr;
    return file;
}

// ferror catches a write that failed earlier, which a later successful fflush would not show.
bool flush_to_disk(FILE* file) {
    return file && fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
}

bool SafeSave::commit(bool written, bool closed_ok) {
    bool ok = written && closed_ok && !temporary_.empty();
    // When the caller reports a failed write, the flush is skipped and errno stays 0, so no stale
    // reason is recorded.
    errno = 0;
    if (file_) {
        ok = ok && flush_to_disk(file_);
        if (!ok && !system_error_) system_error_ = errno;
        const bool closed = fclose(file_) == 0;
        if (!closed && ok) system_error_ = errno;
        ok = closed && ok;
        file_ = nullptr;
    }
    // The data must reach the disk before the name does.
    if (ok && rename(temporary_.c_str(), target_.c_str()) != 0) {
        system_error_ = errno;
        ok = false;
    }
    if (!ok) {
        if (!error_) error_ = QL3_WRITE_FAIL;
        return false;
    }
    committed_ = true;
    return true;
}

// strerror answers in the locale's encoding, hence the conversion; 0 gives an empty text.
std::string system_reason_text(int system_error) {
    std::string out;
    if (system_error) locale_to_charset_replacing(strerror(system_error), &out);
    return out;
}

std::string path_with_reason(const char* path, int system_error) {
    std::string text = path_text(path);
    if (system_error) text += ": " + system_reason_text(system_error);
    return text;
}

FILE* open_regular_input(const char* path, int* error, int* system_error) {
    if (system_error) *system_error = 0;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // can refuse it.
    int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (system_error && path) *system_error = errno;
        *error = QL3_OPEN_FAIL;
        return nullptr;
    }
    struct stat status;
    // Checks the opened descriptor, not the path, so the file tested is the one read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *error = NO_FILE_ACCESS;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "r");
    if (!file) {
        close(fd);
        *error = QL3_OPEN_FAIL;
    }
    return file;
}
