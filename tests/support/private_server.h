// An X server of a test's own (Xvfb), for a screen the shared test display
// does not have or for a test that ends its server on purpose. The server
// picks a free display number itself; it is ended with the test, and with the
// test program should that end first.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

#include "tests/support/test_waits.h"

class PrivateXServer {
  public:
    // Starts Xvfb with one screen ("1024x768x24") and waits, at most
    // kStartWaitSeconds, for it to name its display and accept a connection.
    explicit PrivateXServer(const std::string& screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether Xvfb is installed at all (a test without it is skipped).
    static bool installed();
    // The test's connection to the server, null when it could not be made;
    // failure() then says why (what the server wrote included).
    Display* display() const { return display_; }
    const std::string& failure() const { return failure_; }
    // The display name (":n"), empty until the server named it.
    const std::string& name() const { return name_; }
    // Closes the connection and ends the server now.
    void stop();

  private:
    void start(const std::string& screen);
    std::string server_output();

    pid_t pid_ = -1;
    int error_fd_ = -1;  // the server's standard error
    Display* display_ = nullptr;
    std::string name_;
    std::string failure_;
};
