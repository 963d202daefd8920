#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// SIGINT and SIGTERM write a byte into this pipe; its read end wakes the event loop. The pipe
// stays open for the process's life, so a signal at any time writes to a valid descriptor.
int quitPipe[2] = {-1, -1};
std::function<void()> quitHandler;

void writeQuitRequest (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = write (quitPipe[1], &byte, 1); // full pipe: one is pending
    errno = savedErrno;
}

void readQuitRequests (int fd)
{
    char bytes[64];
    while (read (fd, bytes, sizeof (bytes)) > 0)
    {
    }
    if (quitHandler)
        quitHandler();
}
} // namespace

void routeQuitSignals (std::function<void()> quit)
{
    if (!quit)
        return;
    if (quitPipe[0] < 0 && pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the framework's own Ctrl-C handling stays
    const bool registered = static_cast<bool> (quitHandler);
    quitHandler = std::move (quit);
    if (!registered)
        juce::LinuxEventLoop::registerFdCallback (quitPipe[0], readQuitRequests);

    // Replaces the framework's Ctrl-C handler, which stops the event loop directly.
    struct sigaction action = {};
    action.sa_handler = writeQuitRequest;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

void stopRoutingQuitSignals()
{
    if (quitPipe[0] < 0 || !quitHandler)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    quitHandler = nullptr;
    // The handler stays: a request while the program closes (Ctrl-C pressed again) only writes to
    // the pipe, which nobody reads now, and the closing goes on to save the settings and the
    // playlist. Restoring the default action here would end the process before it had.
}
