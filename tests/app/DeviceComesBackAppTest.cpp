// The real application while its JACK server stops and starts again at another rate: the box that
// says so shows once, the log tells of the loss and of the return with a new device report, and the
// program's ports are on the server again.
#include "AppHarness.h"

#include <gtest/gtest.h>

using namespace app_test;

TEST (DeviceComesBackApp, TheBoxShowsOnceAndTheDeviceIsOpenAgainAtTheNewRate)
{
    pellmix_test::VirtualDisplay display;
    ASSERT_TRUE (display.started());
    pellmix_test::TempDir home{"pellmix-app"};
    HomeLayout layout{home.path()};
    pellmix_test::JackServer server;
    ASSERT_TRUE (server.started()) << server.logText();
    std::unique_ptr<RunningApp> app;
    ASSERT_FALSE (startWithMainWindow (app, layout, server, home.path()).empty());
    const auto output = [&] { return pellmix_test::readTextFile (home.child ("app-output.txt")); };
    const auto log = [&] { return pellmix_test::readTextFile (layout.logFile()); };

    server.stop();
    const auto box = waitForWindow ("Audio device", 20s);
    ASSERT_FALSE (box.empty()) << (app->process().running() ? "running\n" : "ended\n") << output() << log();
    EXPECT_FALSE (display.keepScreenshot ("device-gone.png").empty());
    ASSERT_TRUE (closeWithKey (box, "Audio device", "Return")) << output();
    EXPECT_NE (log().find ("went away; it will be opened again when it is back"), std::string::npos) << log();

    // Two retries and more with the server away: nothing more is shown.
    std::this_thread::sleep_for (5s);
    EXPECT_TRUE (shownWindowsWithTitle ("Audio device").empty()) << "told once";

    ASSERT_TRUE (server.start ({48000, 512, 2, 4})) << server.logText();
    ASSERT_TRUE (waitUntil ([&] { return log().find ("\" is back") != std::string::npos; }, 30s)) << log();
    const auto text = log();
    EXPECT_NE (text.find ("Sample rate: 48000 Hz", text.find ("\" is back")), std::string::npos) << text;
    EXPECT_TRUE (waitUntil (
        [&] { return server.ports().listing().find ("JUCEJack:out_1") != std::string::npos; }, 10s))
        << server.ports().listing();
    EXPECT_FALSE (display.keepScreenshot ("device-back.png").empty());

    const auto result = app->interrupt();
    EXPECT_EQ (result.exitCode, 0) << output();
}
