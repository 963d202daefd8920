#include "app/VantrelMelvaneApplication.h"

#include "platform/QuitSignals.h"
#include "settings/PellmixConfig.h"
#include "settings/PellmixStoredFile.h"
#include "settings/SharedAudioDeviceManager.h"
#include "ui/AudioSetupDialogs.h"
#include "ui/PellmixLookAndFeel.h"
#include "ui/PellmixMenu.h"

juce::JUCEApplicationBase* createApplication()
{
    return new VantrelMelvaneApplication();
}

VantrelMelvaneApplication::~VantrelMelvaneApplication()
{
    stopRoutingQuitSignals(); // when the framework's shut-down did not run (tests)
    mainWindow.reset();
}

void VantrelMelvaneApplication::initialise (const juce::String&)
{
    // The configuration's first call makes the folders, the log and the audio device. The menu
    // model and the first-run device dialogs come right after it, before any window; the
    // dialogs run outside the configuration's construction, so they may use it.
    // Alert boxes are built by the default look-and-feel: theirs draws them in the window's look.
    juce::LookAndFeel::setDefaultLookAndFeel (PellmixAlertLookAndFeel::getInstance());
    routeQuitSignals ([this] { systemRequestedQuit(); });
    auto* config = PellmixConfig::getInstance();
    config->menu = std::make_unique<PellmixMenu>();
    runFirstAudioSetup (*config);
    if (isQuitRequested())
        return; // asked to quit from a first-run dialog: no window
    const auto productFolder = config->settings.productFolder;

    if (productFolder.hasWriteAccess())
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
        showStoredFileNotices();
        return;
    }

    juce::AlertWindow::showMessageBox (
        juce::MessageBoxIconType::WarningIcon, "Right error",
        "The software do not have write access on " + productFolder.getFullPathName(), {}, nullptr);
    quit();
}

void VantrelMelvaneApplication::showStoredFileNotices()
{
    // The settings file and the device state were read with the configuration, the playlist with
    // the window's player. The box comes once the window is up, and holds nothing up meanwhile.
    const auto notices = PellmixStoredFile::takeNotices();
    if (notices.isEmpty())
        return;
    juce::MessageManager::callAsync (
        [notices]
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, storedFilesTitle,
                                                    notices);
        });
}

void VantrelMelvaneApplication::systemRequestedQuit()
{
    // Ending a menu or a modal component leaves its callbacks to the modal manager's next message;
    // the quit message is posted after it, so each callback runs while the windows and what it
    // uses are still there, and a modal loop ends through its own callback rather than being cut
    // off by the quit (its callback would otherwise outlive it). Code after a modal loop sees the
    // quit pending (isQuitRequested) and opens nothing more. Left to the framework's shut-down, a
    // menu's window was deleted by its callback after the windows it belonged to, and crashed.
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    quit();
}

void VantrelMelvaneApplication::shutdown()
{
    stopRoutingQuitSignals();
    closePopUpsLeftOpen();
    // The window's destructor closes the device. Without a window the device is closed here,
    // while the framework still runs, rather than by a static destructor at program exit.
    mainWindow.reset();
    deleteSharedAudioDeviceManager();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VantrelMelvaneApplication::closePopUpsLeftOpen()
{
    // Every quit of the program's own ended its pop-ups before the loop stopped
    // (systemRequestedQuit); these are left only when the loop stopped some other way. Their
    // callbacks will not run now. A box the modal manager owns (an asynchronous message) is
    // deleted while the framework still runs: left to the framework's own shut-down, its window
    // outlives the timer thread it still uses, and the program crashes on its way out. The manager
    // is told of the deletion and does not delete it again. Anything else (a menu's window, a
    // call-out box) is only ended here: the callback that would delete it does not run once the
    // loop has stopped, and the framework's own shut-down deletes it, with that pending callback,
    // when the modal manager goes.
    juce::PopupMenu::dismissAllActiveMenus();
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (modal == nullptr)
        return;
    juce::Array<juce::Component::SafePointer<juce::Component>> boxes;
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            boxes.add (box);
    for (auto& box : boxes)
        box.deleteAndZero();
    modal->cancelAllModalComponents();
}
