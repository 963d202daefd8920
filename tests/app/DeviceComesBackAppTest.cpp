// The real application while its JACK server stops and starts again at another rate: the box that
// says so shows once, the log tells of the loss and of the return with a new device report, and the
// program's ports are on the server again.
#include "AppHarness.h"
#include "ui/UiTestSupport.h"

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

    // The program's client ("JUCEJack", or "JUCEJack-01" when that name was still registered).
    const auto hasPorts = [&]
    { return !server.ports().waitForClient ("JUCEJack(-[0-9]+)?", {"out_1"}, 10s).empty(); };
    ASSERT_TRUE (hasPorts()) << server.ports().listing();

    const auto before =
        juce::ImageFileFormat::loadFrom (juce::File (display.keepScreenshot ("device-there.png")));
    ASSERT_TRUE (before.isValid());

    server.stop();
    const auto box = waitForWindow ("Audio device", 20s);
    ASSERT_FALSE (box.empty()) << (app->process().running() ? "running\n" : "ended\n") << output() << log();
    // Kept once the box is drawn: most of its area differs from what was there before.
    const auto g = windowGeometry (box);
    const juce::Rectangle<int> area (g.x, g.y, g.width, g.height);
    const auto drawn = [&] (const juce::Image& shot)
    {
        return ui_test::differingPixels (before.getClippedImage (area), shot.getClippedImage (area)) >
               area.getWidth() * area.getHeight() / 2;
    };
    EXPECT_TRUE (ui_test::screenshotShowing (display, "device-gone.png", drawn, true).isValid());
    ASSERT_TRUE (closeWithKey (box, "Audio device", "Return")) << output();
    EXPECT_NE (log().find ("went away; it will be opened again when it is back"), std::string::npos) << log();

    // Two retries and more with the server away: nothing more is shown.
    std::this_thread::sleep_for (5s);
    EXPECT_TRUE (shownWindowsWithTitle ("Audio device").empty()) << "told once";

    ASSERT_TRUE (server.start ({48000, 512, 2, 4})) << server.logText();
    // The line that says so, then the whole device report (its last line names the active outputs).
    const auto reportAfterReturn = [&]
    {
        const auto text = log();
        const auto back = text.find ("\" is back");
        const auto end = back == std::string::npos ? back : text.find ("Active output channels: ", back);
        return end == std::string::npos ? std::string() : text.substr (back, end - back);
    };
    ASSERT_TRUE (waitUntil ([&] { return !reportAfterReturn().empty(); }, 30s)) << log();
    EXPECT_NE (reportAfterReturn().find ("Sample rate: 48000 Hz"), std::string::npos) << log();
    EXPECT_TRUE (hasPorts()) << server.ports().listing();
    EXPECT_FALSE (display.keepScreenshot ("device-back.png").empty());

    const auto result = app->interrupt();
    EXPECT_EQ (result.exitCode, 0) << output();
}
