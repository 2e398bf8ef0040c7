/*
 * Replaces a file by writing a new one in the same directory and renaming it over the old. A
 * successful begin_safe_save needs one ending call: finish_safe_save while the stream is open, or
 * commit_safe_save once the caller has closed it. The SafeSave carries both paths and the old
 * SIGXFSZ action between them; that action is process-wide, so failed begins and both endings put
 * it back.
 */
#include "fileio/safe_save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "model/qlg_error.h"

namespace {

constexpr int MAX_LINK_DEPTH = 40;

// The file a save writes: the path with its symbolic links followed (the
// last one may name a file that does not exist yet).
std::string save_target(const char* path) {
    std::string target = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte stays free for it.
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0) break;
        link[length] = '\0';
        if (link[0] == '/') {
            target = link;
        } else {
            // A relative link counts from the link's own directory: a/b naming c gives a/c.
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
}

void restore_signal(SafeSave* save) {
    if (save->signal_saved) sigaction(SIGXFSZ, &save->old_action, nullptr);
    save->signal_saved = false;
}

FILE* refuse(SafeSave* save, int* error, int message) {
    if (error) *error = message;
    restore_signal(save);
    return nullptr;
}

}  // namespace

FILE* begin_safe_save(const char* path, SafeSave* save, int* error) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &save->old_action);
    save->signal_saved = true;
    save->target = save_target(path);
    save->temporary.clear();
    save->file = nullptr;

    const std::string& target = save->target;
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return refuse(save, error, NO_FILE_ACCESS);
    // The rename needs write permission only on the directory, so without this check a read-only
    // file would be replaced.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(save, error, QL3_OPEN_FAIL);
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // rename works only within one file system, hence the target's own directory: d/x gives d/.x.
    // and six characters from mkstemp.
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return refuse(save, error, QL3_OPEN_FAIL);
    save->temporary = name.data();
    if (exists) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            // Only the owner's group may differ; the permissions below stay.
        }
        // Comes after fchown, which can clear the set-user-ID and set-group-ID bits.
        fchmod(fd, status.st_mode & 07777);
    } else {
        // umask can be read only by setting it, hence two calls; a mask of 022 gives 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    save->file = fdopen(fd, "w");
    if (!save->file) {
        close(fd);
        unlink(save->temporary.c_str());
        save->temporary.clear();
        return refuse(save, error, QL3_OPEN_FAIL);
    }
    return save->file;
}

int commit_safe_save(SafeSave* save, int ok) {
    save->file = nullptr;
    if (ok && rename(save->temporary.c_str(), save->target.c_str()) != 0) ok = 0;
    if (!ok && !save->temporary.empty()) unlink(save->temporary.c_str());
    save->temporary.clear();
    restore_signal(save);
    return ok ? 1 : 0;
}

int finish_safe_save(SafeSave* save, int ok) {
    FILE* file = save->file;
    if (file) {
        // The data must be on the disk before the rename, or a crash could leave the target's name
        // on an incomplete file.
        if (fflush(file) != 0 || ferror(file) || fsync(fileno(file)) != 0) ok = 0;
        if (fclose(file) != 0) ok = 0;
    } else {
        ok = 0;
    }
    return commit_safe_save(save, ok);
}
