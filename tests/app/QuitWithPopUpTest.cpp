// Quitting the real application while a pop-up is open ends it cleanly, whichever way the quit
// comes: Ctrl-C in the terminal (SIGINT), SIGTERM, the window manager closing the main window (as
// Alt+F4 or the title bar's close button does), and "Quit" of the "File" menu. Each pop-up is
// opened the way a user opens it, on a display run by openbox: a menu of the menu bar, its
// "Add file to playlist" sub-menu, an IR block's pop-up menu, the list of a combo box in the
// "Hardware I/O options" dialog, a colour selector, the "About" box (which runs a modal loop) and
// the box that tells of a stored file that could not be read (shown at start, without a loop of its
// own). Every quit must end the program with status 0 and write the settings file on its way out.
// A menu left open used to crash the framework's own shut-down (status 139), and SIGTERM ended the
// program at once, without saving.
#include "AppHarness.h"
#include "WindowManagerRequests.h"

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace app_test;
namespace fs = std::filesystem;

namespace
{
enum class Quit
{
    interrupt,
    terminate,
    closeWindow,
    quitItemByKey,
    quitItemClicked
};

const char* nameOf (Quit way)
{
    switch (way)
    {
        case Quit::interrupt:
            return "SIGINT";
        case Quit::terminate:
            return "SIGTERM";
        case Quit::closeWindow:
            return "window closed";
        case Quit::quitItemByKey:
            return "File > Quit by its key";
        case Quit::quitItemClicked:
            return "File > Quit clicked";
    }
    return "";
}

enum class PopUp
{
    fileMenu,
    playlistSubMenu,
    irBlockMenu,
    comboBoxList,
    colourSelector,
    aboutBox,
    storedFilesBox
};

struct PopUpCase
{
    const char* name;
    PopUp popUp;
    std::vector<Quit> ways;
};

void PrintTo (const PopUpCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<Quit> fromOutside = {Quit::interrupt, Quit::terminate, Quit::closeWindow};

// "Quit" of the "File" menu can be chosen only while that menu is open: every other pop-up keeps
// the menu bar from opening (a box or a dialog is modal; a click beside a menu or a selector closes
// it and goes no further).
const PopUpCase popUpCases[] = {
    {"FileMenu",
     PopUp::fileMenu,
     {Quit::interrupt, Quit::terminate, Quit::closeWindow, Quit::quitItemByKey, Quit::quitItemClicked}},
    {"PlaylistSubMenu", PopUp::playlistSubMenu, fromOutside},
    {"IrBlockMenu", PopUp::irBlockMenu, fromOutside},
    {"ComboBoxList", PopUp::comboBoxList, fromOutside},
    {"ColourSelector", PopUp::colourSelector, fromOutside},
    {"AboutBox", PopUp::aboutBox, fromOutside},
    {"StoredFilesBox", PopUp::storedFilesBox, fromOutside},
};

int shownMenus()
{
    return (int)shownWindowsWithTitle ("menu").size();
}

// The menus shown and what they show (a digest of each one's pixels): a key or the mouse that a
// menu took changes it, by the highlight, a sub-menu, another menu or none.
std::string menusLook()
{
    std::string look;
    for (const auto& id : shownWindowsWithTitle ("menu"))
        look += id + ":" +
                pellmix_test::run ({"import", "-window", id, "-format", "%#", "info:-"}, {}, 10s).output +
                "\n";
    return look;
}

class QuitWithPopUp : public ::testing::TestWithParam<PopUpCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (display.started());
        layout.home = home.path();
        windowManager = startWindowManager (home.path(), home.child ("openbox.txt"));
        ASSERT_NE (windowManager, nullptr);
        jack = std::make_unique<pellmix_test::JackServer>();
        ASSERT_TRUE (jack->started()) << jack->logText();
    }

    std::string appOutput() const { return pellmix_test::readTextFile (home.child ("app-output.txt")); }

    // Clicks the point (x, y) of the main window, activated first: menus close at once while the
    // application does not have the input focus.
    void clickInWindow (int x, int y)
    {
        ASSERT_TRUE (xdotool ({"windowactivate", "--sync", mainWindow}));
        ASSERT_TRUE (xdotool (
            {"mousemove", "--window", mainWindow, std::to_string (x), std::to_string (y), "click", "1"}));
    }

    // Presses each key in the open menus, the next once the menus show that the one before was
    // taken: a menu that is slow to take a key would otherwise pass the next to what is under it.
    // The keys reach the main window, which holds the input focus and hands them to the menu.
    // `menusAfter`: how many menus show once the last key was taken (the others leave as many as
    // before: a key that opens a sub-menu or closes the menus is the last of its call).
    void keys (const std::vector<std::string>& names, int menusAfter = -1)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            const int menus = shownMenus();
            const int expected = i + 1 < names.size() || menusAfter < 0 ? menus : menusAfter;
            const auto before = menusLook();
            ASSERT_TRUE (waitUntil ([this] { return focusedWindow() == mainWindow; }, 10s))
                << "the main window does not hold the input focus";
            ASSERT_TRUE (xdotool ({"key", names[i]}));
            ASSERT_TRUE (waitUntil ([&] { return shownMenus() == expected && menusLook() != before; }, 20s))
                << names[i] << " was not taken by the menu";
        }
    }

    std::string focusedWindow()
    {
        auto id = pellmix_test::run ({"xdotool", "getwindowfocus"}, {}, 10s).output;
        while (!id.empty() && std::isspace ((unsigned char)id.back()))
            id.pop_back();
        return id;
    }

    // Opens the top-level menu `index` ("File", "Setup", "?") by a click on "File" and the right
    // arrow key: the menu bar's own keys find each name wherever the look-and-feel placed it.
    void openMenuBarMenu (int index)
    {
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt)
        {
            ASSERT_NO_FATAL_FAILURE (clickInWindow (20, 12));
            open = waitUntil ([] { return shownMenus() == 1; }, 5s);
        }
        ASSERT_TRUE (open) << "the File menu did not open";
        for (int i = 0; i < index; ++i)
            ASSERT_NO_FATAL_FAILURE (keys ({"Right"}, 1));
    }

    // Picks the item `downs` places down in the open menu with the keyboard; the menus close.
    void chooseByKeys (int downs)
    {
        std::vector<std::string> names ((size_t)downs, "Down");
        names.push_back ("Return");
        ASSERT_NO_FATAL_FAILURE (keys (names, 0));
    }

    void openPopUp (PopUp popUp)
    {
        const int before = visibleAppWindows();
        switch (popUp)
        {
            case PopUp::fileMenu:
                ASSERT_NO_FATAL_FAILURE (openMenuBarMenu (0));
                break;
            case PopUp::playlistSubMenu:
                // "Add file to playlist" is the fifth item; the right arrow opens its sub-menu.
                ASSERT_NO_FATAL_FAILURE (openMenuBarMenu (0));
                ASSERT_NO_FATAL_FAILURE (keys ({"Down", "Down", "Down", "Down", "Down", "Right"}, 2));
                break;
            case PopUp::irBlockMenu:
            {
                // The first IR block, empty: a click on it opens its menu. The click is made again
                // while no menu came, since under load a click can be lost.
                const int contentTop = windowGeometry (mainWindow).height - 818;
                ASSERT_TRUE (waitUntil (
                    [&]
                    {
                        clickInWindow (38 + 12, contentTop + 158 + 100);
                        return waitUntil ([] { return shownMenus() == 1; }, 3s);
                    },
                    20s))
                    << "the block's menu did not open";
                break;
            }
            case PopUp::comboBoxList:
            {
                ASSERT_NO_FATAL_FAILURE (openMenuBarMenu (1));
                ASSERT_NO_FATAL_FAILURE (chooseByKeys (2)); // "Hardware I/O options"
                const auto dialog = waitForWindow ("Hardware I/O options", 15s);
                ASSERT_FALSE (dialog.empty()) << appOutput();
                // The "Main Out" box lies at (150, 10) of the dialog's content (250 x 15), and the
                // content (496 x 557) at the foot of the dialog, inside a border of one pixel.
                ASSERT_TRUE (clickUntil (
                    dialog,
                    [] (const Geometry& g) {
                        return std::pair{1 + 275, g.height - 1 - 557 + 17};
                    },
                    [] { return shownMenus() == 1; }))
                    << "the combo box's list did not open";
                break;
            }
            case PopUp::colourSelector:
                ASSERT_NO_FATAL_FAILURE (openMenuBarMenu (1));
                // "Colors" is the third item: its sub-menu opens on "Reset colors", and "Input
                // color" follows it.
                ASSERT_NO_FATAL_FAILURE (keys ({"Down", "Down", "Down", "Right"}, 2));
                ASSERT_NO_FATAL_FAILURE (keys ({"Down", "Return"}, 0));
                ASSERT_TRUE (
                    waitUntil ([&] { return shownMenus() == 0 && visibleAppWindows() == before + 1; }, 10s))
                    << "no colour selector";
                break;
            case PopUp::aboutBox:
                ASSERT_NO_FATAL_FAILURE (openMenuBarMenu (2));
                ASSERT_NO_FATAL_FAILURE (chooseByKeys (1)); // "About", the only item: no documents
                ASSERT_FALSE (waitForWindow ("About Vantrel Melvane...", 15s).empty()) << appOutput();
                break;
            case PopUp::storedFilesBox:
                ASSERT_FALSE (waitForWindow ("Stored files", 15s).empty()) << appOutput();
                break;
        }
    }

    void quit (Quit way)
    {
        switch (way)
        {
            case Quit::interrupt:
                app->process().signal (SIGINT);
                break;
            case Quit::terminate:
                app->process().signal (SIGTERM);
                break;
            case Quit::closeWindow:
                ASSERT_TRUE (askWindowManagerToClose (mainWindow));
                break;
            case Quit::quitItemByKey:
                ASSERT_NO_FATAL_FAILURE (chooseByKeys (6));
                break;
            case Quit::quitItemClicked:
            {
                // "Quit", the menu's last item, at its foot, once the menu has seen the mouse there
                // (it highlights the item). The menu looks at the mouse button from time to time and
                // takes no click in its first moments, and under load a quick click can fall between
                // two looks: the item is clicked again while the menu shows.
                const auto menus = shownWindowsWithTitle ("menu");
                ASSERT_EQ (menus.size(), 1u);
                const auto height = windowGeometry (menus.front()).height;
                const auto before = menusLook();
                ASSERT_TRUE (
                    xdotool ({"mousemove", "--window", menus.front(), "30", std::to_string (height - 12)}));
                ASSERT_TRUE (waitUntil ([&] { return menusLook() != before; }, 20s))
                    << "the menu did not highlight Quit";
                waitUntil (
                    [&]
                    {
                        if (shownMenus() == 1)
                            xdotool ({"click", "1"});
                        return waitUntil ([&] { return !app->process().running(); }, 2s);
                    },
                    20s);
                break;
            }
        }
    }

    // What tells where a program that did not end stands: whether its window and menus still show
    // (the quit did not reach it) and where its threads wait (gdb, where it is installed).
    std::string stateOfAProgramStillRunning()
    {
        display.keepScreenshot ("quit-with-pop-up-still-running.png");
        return "main window shown: " + std::to_string (shownWindowsWithTitle ("Vantrel Melvane").size()) +
               ", menus shown: " + std::to_string (shownMenus()) + "\n" +
               pellmix_test::run ({"gdb", "-p", std::to_string (app->process().pid()), "-batch", "-ex",
                                   "thread apply all bt"},
                                  {}, 60s)
                   .output;
    }

    // One start of the program: the pop-up opened, the settings file as written at start removed,
    // then the quit; the status and the settings file are looked at.
    void quitWithPopUpOpen (const PopUpCase& c, Quit way)
    {
        const auto prepare = [&]
        {
            fs::remove_all (layout.makerFolder());
            if (c.popUp == PopUp::storedFilesBox)
            {
                // A playlist cut short: kept aside, and told of in a box once the window is up.
                fs::create_directories (layout.makerFolder());
                std::ofstream (layout.makerFolder() + "/playlist.xml")
                    << "<PellmixPlayList Version=\"1\"><Samples>";
            }
        };
        mainWindow = startWithMainWindow (app, layout, *jack, home.path(), 0, prepare);
        ASSERT_FALSE (mainWindow.empty()) << appOutput();
        openPopUp (c.popUp);
        display.keepScreenshot (std::string ("quit-with-") + c.name + ".png"); // or what came instead
        ASSERT_FALSE (HasFatalFailure()) << appOutput();

        fs::remove (layout.settingsFile());
        ASSERT_NO_FATAL_FAILURE (quit (way));
        const auto result = app->process().wait (30s);
        std::cout << c.name << ", " << nameOf (way) << ": "
                  << (result.timedOut      ? std::string ("still running after 30 s")
                      : result.signal != 0 ? "ended by signal " + std::to_string (result.signal)
                                           : "exit status " + std::to_string (result.exitCode))
                  << "\n";
        EXPECT_FALSE (result.timedOut) << stateOfAProgramStillRunning();
        EXPECT_EQ (result.signal, 0);
        EXPECT_EQ (result.exitCode, 0) << appOutput();
        const auto settings = juce::parseXML (juce::File (layout.settingsFile()));
        EXPECT_NE (settings, nullptr) << "the settings file was not written on the way out";
        app.reset();
    }

    pellmix_test::VirtualDisplay display;
    pellmix_test::TempDir home{"pellmix-quit-popup"};
    HomeLayout layout;
    std::unique_ptr<pellmix_test::Process> windowManager;
    std::unique_ptr<pellmix_test::JackServer> jack;
    std::unique_ptr<RunningApp> app;
    std::string mainWindow;
};
} // namespace

TEST_P (QuitWithPopUp, EveryWayToQuitEndsCleanlyAndSavesTheSettings)
{
    const auto& c = GetParam();
    for (const auto way : c.ways)
    {
        SCOPED_TRACE (nameOf (way));
        ASSERT_NO_FATAL_FAILURE (quitWithPopUpOpen (c, way));
    }
}

INSTANTIATE_TEST_SUITE_P (App, QuitWithPopUp, ::testing::ValuesIn (popUpCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
