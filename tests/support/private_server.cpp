/*
 * Runs one Xvfb child process per object and holds the test's connection to it. Construction does
 * all the starting: fork, read the display number from a pipe, then retry the connection, with one
 * deadline for both waits. A failure leaves display_ null and its reason in failure_, so callers
 * look at display() first. stop() releases whatever start() acquired, and the destructor relies on
 * it too.
 */
#include "tests/support/private_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kServer = "/usr/bin/Xvfb";

// Never negative, because poll() takes a negative timeout as "wait for ever".
int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool PrivateXServer::installed() { return access(kServer, X_OK) == 0; }

PrivateXServer::PrivateXServer(const std::string& screen) { start(screen); }

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::start(const std::string& screen) {
    const std::string what = "Xvfb (screen " + screen + ")";
    int number_pipe[2];
    if (pipe2(number_pipe, O_CLOEXEC) != 0) {
        failure_ = "no pipe for " + what + ": " + std::strerror(errno);
        return;
    }
    // What the server writes goes to a file of its own (a pipe nobody reads
    // could fill up and stop it), read back when it fails.
    char error_file[] = "/tmp/qell-xvfb-XXXXXX";
    error_fd_ = mkostemp(error_file, O_CLOEXEC);
    // The file has no name from here on and vanishes with its last descriptor, however the test
    // ends.
    if (error_fd_ >= 0) unlink(error_file);
    // Everything the child needs is made before the fork.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl call sends no signal any more; the changed parent id
        // shows that case.
        if (getppid() != parent) _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 1);
        dup2(error_fd_ >= 0 ? error_fd_ : quiet, 2);
        // dup2 onto the same number would do nothing and leave close-on-exec set, so the flag is
        // cleared by hand. A real dup2 makes a copy without it.
        if (number_pipe[1] == 3) fcntl(3, F_SETFD, 0);
        else dup2(number_pipe[1], 3);
        execv(kServer, const_cast<char**>(argv));
        _exit(127);
    }
    // With the parent's copy closed, a server that dies gives end of file at once instead of a
    // wait to the deadline.
    close(number_pipe[1]);
    if (pid_ < 0) {
        failure_ = what + " could not be started: " + std::strerror(errno);
        close(number_pipe[0]);
        return;
    }

    // The server writes its display number and a newline once it listens,
    // maybe in two writes.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStartWaitSeconds));
    std::string number;
    bool complete = false;
    // Only the newline completes the number: "1" alone may be the start of "12". The length limit
    // ends the loop on output that is no display number.
    while (!complete && number.size() < 16) {
        pollfd ready = {number_pipe[0], POLLIN, 0};
        if (poll(&ready, 1, milliseconds_left(deadline)) != 1) break;
        char byte = 0;
        if (read(number_pipe[0], &byte, 1) != 1) break;
        if (byte == '\n') complete = true;
        else number += byte;
    }
    close(number_pipe[0]);
    if (!complete || number.empty()) {
        int status = 0;
        const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
        // The process is reaped, so stop() must not signal a pid that may since belong to another.
        if (ended) pid_ = -1;
        failure_ = what + (ended ? " ended before it named its display"
                                 : " did not name its display within " +
                                       std::to_string(static_cast<int>(kStartWaitSeconds)) + " s") +
                   server_output();
        return;
    }
    name_ = ":" + number;

    // A loaded machine can refuse the first connections for a while.
    while (!(display_ = XOpenDisplay(name_.c_str())) && milliseconds_left(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!display_)
        failure_ = what + " on " + name_ + " did not accept a connection within " +
                   std::to_string(static_cast<int>(kStartWaitSeconds)) + " s" + server_output();
}

std::string PrivateXServer::server_output() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    // pread keeps its own position: the server's stderr shares this descriptor's file offset, and
    // moving that would move where the server writes next.
    for (off_t at = 0; error_fd_ >= 0 && (got = pread(error_fd_, buffer, sizeof buffer, at)) > 0; at += got)
        text.append(buffer, static_cast<size_t>(got));
    return text.empty() ? std::string() : "; it wrote:\n" + text;
}

void PrivateXServer::stop() {
    // The connection goes first, while the server still answers; Xlib ends the whole process when
    // it loses a connection.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The reset members make a second call, such as the destructor's after an explicit stop(), do
    // nothing.
    pid_ = -1;
    if (error_fd_ >= 0) close(error_fd_);
    error_fd_ = -1;
}
