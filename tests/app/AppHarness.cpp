/*
 * Runs the built application as a child process for end-to-end tests and inspects its X windows
 * from outside. RunningApp builds the command line, optionally under prlimit and optionally as the
 * unprivileged user, with HOME pointed at the test layout. startWithMainWindow restarts runs that
 * reach the first-run device dialog instead of the main window. UnprivilegedJackServer takes a
 * lock file and then a JACK slot, and starts jackd as that user, waiting until jack_lsp lists
 * ports. The free functions run xdotool and xprop, parse their text output, and feed conditions to
 * waitUntil for polling.
 */
#include "AppHarness.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>
#include <thread>

namespace app_test
{
// env is taken by value, so setting HOME leaves the caller's environment as it was.
RunningApp::RunningApp (const HomeLayout& layout, pellmix_test::Environment env, const std::string& outputDir,
                        bool unprivileged, long long addressSpaceLimit)
{
    env["HOME"] = layout.home;
    std::vector<std::string> argv{PELLMIX_APP_PATH};
    // prlimit is put in front, giving "prlimit --as=N -- <app>", so the limit applies to the
    // application. The unprivileged wrapper then wraps that whole command.
    if (addressSpaceLimit > 0)
        argv.insert (argv.begin(), {"prlimit", "--as=" + std::to_string (addressSpaceLimit), "--"});
    if (unprivileged)
        argv = pellmix_test::asUnprivilegedUser (argv);
    child = std::make_unique<pellmix_test::Process> (argv, env, outputDir + "/app-output.txt");
}

pellmix_test::ProcessResult RunningApp::endWith (int signal)
{
    child->signal (signal);
    // A child still running after 15 s is stopped, and stop()'s result is returned instead.
    auto result = child->wait (15s);
    if (result.timedOut)
        result = child->stop();
    return result;
}

std::string startWithMainWindow (std::unique_ptr<RunningApp>& app, const HomeLayout& layout,
                                 const pellmix_test::JackServer& server, const std::string& outputDir,
                                 long long addressSpaceLimit, const std::function<void()>& prepare,
                                 int otherCopies)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (prepare)
            prepare();
        app =
            std::make_unique<RunningApp> (layout, server.environment(), outputDir, false, addressSpaceLimit);
        std::string window;
        bool noDevice = false;
        waitUntil (
            [&]
            {
                const auto windows = shownWindowsWithTitle ("Vantrel Melvane");
                // Windows belonging to otherCopies running copies do not count: with otherCopies
                // 1, a second shown window is needed, and the last id listed is taken.
                window = (int)windows.size() > otherCopies ? windows.back() : std::string();
                // Looks for the dialog whether or not it is shown.
                noDevice = windowExists ("Audio device settings");
                return !window.empty() || noDevice;
            },
            30s);
        // A shown main window, or a timeout with no dialog, ends here; an empty id fails the test
        // and prints the app's output and jackd's log.
        if (!noDevice)
        {
            EXPECT_FALSE (window.empty())
                << pellmix_test::readTextFile (outputDir + "/app-output.txt") << "\njackd:\n"
                << server.logText();
            return window;
        }
        std::cerr << "The device did not open; starting again.\n" << server.logText() << "\n";
        app.reset();
        // The log is removed only when no other copy shares it.
        if (otherCopies == 0)
            std::filesystem::remove (layout.logFile());
    }
    ADD_FAILURE() << "the device did not open in three starts";
    return {};
}

namespace
{
// Blocks until the exclusive flock is held, and the descriptor stays open for the object's
// lifetime. If open fails, -1 is returned with no lock held, and the destructor then skips close.
int takeLock (const char* path)
{
    int fd = open (path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        flock (fd, LOCK_EX);
    return fd;
}
} // namespace

// One fixed name: JACK reclaims the table entry of a server that died without unregistering only
// when a server of the same name and user registers again. The lock comes before the slot, so a
// test holding a slot never waits for the lock.
UnprivilegedJackServer::UnprivilegedJackServer()
    : lockFd (takeLock ("/tmp/pellmix-nobody-jack.lock"))
    , serverName ("pellmix-nobody")
    , logPath ("/tmp/pellmix-nobody.jackd.log")
{
    // With no slot, ok stays false and process stays null, so the destructor only removes the log
    // and releases the lock.
    if (!slot.held())
    {
        startLog = "no JACK server slot became free";
        return;
    }
    // Dummy driver at 44100 Hz, 512-frame periods, 2 capture and 4 playback channels, the values
    // jackDummyReport expects. The server counts as started once ports() returns something.
    process = pellmix_test::startJackDaemon (
        pellmix_test::asUnprivilegedUser ({"jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r",
                                           "44100", "-p", "512", "-C", "2", "-P", "4"}),
        {{"HOME", "/tmp"}}, logPath, [this] { return !ports().empty(); }, startLog);
    ok = process != nullptr;
}

UnprivilegedJackServer::~UnprivilegedJackServer()
{
    if (process)
        process->stop (5s);
    std::error_code ec;
    // The error_code overload keeps a missing log file from throwing inside a destructor.
    std::filesystem::remove (logPath, ec);
    if (lockFd >= 0)
        close (lockFd);
}

std::string UnprivilegedJackServer::ports() const
{
    const auto result = pellmix_test::run (pellmix_test::asUnprivilegedUser ({"jack_lsp", "-s", serverName}),
                                           {{"HOME", "/tmp"}}, 15s);
    // A failing jack_lsp yields an empty string, which the readiness check reads as no ports yet.
    return result.exitCode == 0 ? result.output : std::string();
}

std::string UnprivilegedJackServer::logText() const
{
    return startLog + pellmix_test::readTextFile (logPath);
}

bool xdotool (std::vector<std::string> args)
{
    args.insert (args.begin(), "xdotool");
    // Only the exit code is used; xdotool's output is discarded.
    return pellmix_test::run (args, {}, 10s).exitCode == 0;
}

namespace
{
std::string firstWindowWithTitle (const std::string& title, bool onlyVisible)
{
    // Anchored with ^ and $ so only whole-title matches count.
    std::vector<std::string> argv{"xdotool", "search", "--name", "^" + title + "$"};
    // Inserted after "search": "xdotool search --onlyvisible --name …".
    if (onlyVisible)
        argv.insert (argv.begin() + 2, "--onlyvisible");
    auto result = pellmix_test::run (argv, {}, 10s);
    std::istringstream lines (result.output);
    std::string id;
    std::getline (lines, id);
    // Only the first listed id is kept; when the search fails, for example because nothing
    // matched, the result is empty.
    return result.exitCode == 0 ? id : std::string();
}
} // namespace

std::vector<std::string> shownWindowsWithTitle (const std::string& title)
{
    auto result =
        pellmix_test::run ({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, {}, 10s);
    std::vector<std::string> ids;
    std::istringstream lines (result.output);
    for (std::string id; std::getline (lines, id);)
        if (!id.empty())
            ids.push_back (id);
    return ids;
}

std::string waitForWindow (const std::string& title, std::chrono::milliseconds timeout)
{
    std::string id;
    waitUntil ([&] { return !(id = firstWindowWithTitle (title, true)).empty(); }, timeout);
    return id;
}

int visibleAppWindows()
{
    const auto result =
        pellmix_test::run ({"xdotool", "search", "--onlyvisible", "--class", "^Vantrel Melvane$"}, {}, 10s);
    // xdotool prints one id per line, so counting newlines counts windows.
    return (int)std::count (result.output.begin(), result.output.end(), '\n');
}

bool windowExists (const std::string& title)
{
    return !firstWindowWithTitle (title, false).empty();
}

bool waitForWindowGone (const std::string& title, std::chrono::milliseconds timeout)
{
    return waitUntil ([&] { return !windowExists (title); }, timeout);
}

bool closeWithKey (const std::string& windowId, const std::string& title, const std::string& key,
                   std::chrono::milliseconds timeout)
{
    return waitUntil (
        [&]
        {
            // A real key (XTEST) to the focused window: a synthetic one sent to the window would
            // leave its release with a window that has gone, and the framework would take the key
            // as still held.
            xdotool ({"windowfocus", "--sync", windowId});
            xdotool ({"key", key});
            // Each press allows up to 1 s for the window to go before the outer loop presses
            // again, until the outer timeout.
            return waitForWindowGone (title, 1s);
        },
        timeout);
}

bool clickUntil (const std::string& windowId,
                 const std::function<std::pair<int, int> (const Geometry&)>& where,
                 const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return waitUntil (
        [&]
        {
            // A window that has gone takes no click: xdotool refuses an unknown window.
            if (!done())
            {
                // The geometry is read again on each try, so a window that moved or resized gets a
                // freshly computed point.
                const auto [x, y] = where (windowGeometry (windowId));
                xdotool ({"windowfocus", "--sync", windowId});
                xdotool ({"mousemove", "--window", windowId, std::to_string (x), std::to_string (y), "click",
                          "1"});
            }
            // Waits up to 1 s for done before clicking again.
            return waitUntil (done, 1s);
        },
        timeout);
}

Geometry windowGeometry (const std::string& windowId)
{
    auto result = pellmix_test::run ({"xdotool", "getwindowgeometry", "--shell", windowId}, {}, 10s);
    Geometry g;
    std::istringstream lines (result.output);
    for (std::string line; std::getline (lines, line);)
    {
        auto eq = line.find ('=');
        if (eq == std::string::npos)
            continue;
        auto key = line.substr (0, eq);
        // Keys other than the four are ignored, fields absent from the output stay 0, and a
        // non-numeric value gives 0 through atoi.
        auto value = std::atoi (line.c_str() + eq + 1);
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

std::vector<int> cardinalProperty (const std::string& windowId, const std::string& property)
{
    // xprop prints "NAME(CARDINAL) = 1, 1, 20, 5".
    auto result = pellmix_test::run ({"xprop", "-id", windowId, property}, {}, 10s);
    std::vector<int> numbers;
    // Traced: for "NAME(CARDINAL) = 1, 1, 20, 5" the text after " = " is split on commas, and atoi
    // skips each leading space, giving {1, 1, 20, 5}.
    auto eq = result.output.find (" = ");
    if (result.exitCode != 0 || eq == std::string::npos)
        return numbers;
    std::istringstream values (result.output.substr (eq + 3));
    for (std::string item; std::getline (values, item, ',');)
        numbers.push_back (std::atoi (item.c_str()));
    return numbers;
}

std::vector<std::string> linesAfterWelcome (const std::string& logText)
{
    std::vector<std::string> lines;
    std::istringstream in (logText);
    for (std::string line; std::getline (in, line);)
    {
        // Strips the carriage return of CRLF line ends so comparisons see the bare text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back (line);
    }

    // The first "Log started: " line followed by an empty line ends the block. Example: ["a", "Log
    // started: x", "", "b"] gives ["b"].
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind ("Log started: ", 0) == 0 && lines[i + 1].empty())
            return {lines.begin() + (long)i + 2, lines.end()};
    return {};
}

std::vector<std::string> jackDummyReport()
{
    // Must equal, line for line, what logAudioDeviceInfo writes for the test server, starting with
    // the same separator line.
    return {"--------------------------------------",
            "Current audio device type: JACK",
            "Current audio device: \"system\"",
            "Sample rate: 44100 Hz",
            "Block size: 512 samples",
            "Bit depth: 32",
            "Input channel names: capture_1, capture_2",
            "Active input channels: 0, 1",
            "Output channel names: playback_1, playback_2, playback_3, playback_4",
            "Active output channels: 0, 1, 2, 3"};
}

std::unique_ptr<pellmix_test::Process> startWindowManager (const std::string& home,
                                                           const std::string& logPath)
{
    auto windowManager = std::make_unique<pellmix_test::Process> (
        std::vector<std::string>{"openbox"}, pellmix_test::Environment{{"HOME", home}}, logPath);
    const bool running = waitUntil (
        []
        {
            // The window manager sets _NET_SUPPORTING_WM_CHECK on the root window, and xprop
            // prints "window id" once that property exists.
            return pellmix_test::run ({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                       .output.find ("window id") != std::string::npos;
        },
        30s);
    if (running)
        return windowManager;
    // Returning null destroys the openbox process object.
    ADD_FAILURE() << "openbox did not take the screen:\n" << pellmix_test::readTextFile (logPath);
    return nullptr;
}

} // namespace app_test
