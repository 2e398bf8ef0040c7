// How long a test waits for what it started: an X server, a program, a
// window or a file of one. A machine busy with builds and other tests can
// take many seconds; a test that waits the whole time has failed.
#pragma once
#include <functional>

constexpr double kStartWaitSeconds = 60;

// Checks the condition every 50 ms until it holds, at most the given time;
// whether it held.
bool wait_until(const std::function<bool()>& condition, double seconds = kStartWaitSeconds);
