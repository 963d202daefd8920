/*
 * Builds the application's menu bar (File, Setup and a help menu) and carries out each chosen
 * item: opening, saving and exporting through file choosers, audio setup, colour editing and
 * opening the documents found in the docs folder. Popup menus are built each time they open, and
 * menuItemSelected routes the chosen id to the handler of its top-level menu. The help menu fills
 * the documents list that helpCommand later indexes by item id. Listeners registered here are the
 * receivers of the "add file to playlist" items. After a project opens, a LoadReportWatch polls
 * the project and then shows any load report.
 */
#include "ui/PellmixMenu.h"

#include "engine/PellmixInputFile.h"
#include "platform/DocumentOpener.h"
#include "settings/PellmixConfig.h"
#include "ui/AudioSetupDialogs.h"
#include "ui/PellmixFileChooser.h"

#include <algorithm>
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
// Only files whose base name starts with this prefix, matched with its letter case, are offered
// under the help menu.
const char* const documentPrefix = "Vantrel Melvane "; // 16 characters, the last a space
// Any of these endings counts, in any letter case, once the prefix matches.
const char* const documentExtensions[] = {".html", ".pdf", ".avi", ".mp4"};

// One entry of the Colors submenu. The list leaves out colour index 6, so the ids run from
// resetColoursId + 1 to + 6, then jump to resetColoursId + 8 for the grid.
struct ColourItem
{
    int colourIndex;
    const char* label;
};
// The colour items in menu order; item id = PellmixMenu::resetColoursId + 1 + colour index.
const ColourItem colourItems[] = {{0, "Input color"},  {1, "Ouput color"}, {2, "Source color"},
                                  {3, "Target color"}, {4, "IRs color"},   {5, "Volume color"},
                                  {7, "Grid color"}};

// Dereferences the singleton without a check, so the configuration must already exist whenever any
// code here runs.
PellmixConfig& config()
{
    return *PellmixConfig::getInstance();
}

// True only for a name that starts with documentPrefix and ends in one of documentExtensions. For
// example, "Vantrel Melvane Guide.PDF" qualifies, while "vantrel melvane Guide.pdf" does not.
bool isListedDocument (const juce::File& file)
{
    if (!file.getFileNameWithoutExtension().startsWith (documentPrefix))
        return false;
    // "Manual.PDF" is as much a document as "Manual.pdf": the extension's letter case does not
    // count (the name's prefix is matched as written).
    const auto extension = file.getFileExtension();
    for (auto* listed : documentExtensions)
        if (extension.equalsIgnoreCase (listed))
            return true;
    return false;
}

void showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
}

// Writes through `write` (which replaces the file through a temporary sibling) and, when that
// fails, says so; that an older file of the name was kept is said only when there was one.
void writeOrTell (const juce::File& file, const juce::String& title, const juce::String& what,
                  const std::function<bool (const juce::File&)>& write)
{
    // Checked before the write, because a successful or partial write changes whether the file
    // exists.
    const bool older = file.existsAsFile();
    if (write (file))
        return;
    auto message = what + " could not be written to:\n" + file.getFullPathName();
    if (older)
        message << "\n\nAn older file of that name was left as it was.";
    showWarning (title, message);
}
} // namespace

// Waits after a successful load until every IR record has cleared its changed flag, or until
// loadReportWaitMs have passed, whichever comes first, and only then lets the menu show the load
// report.
class PellmixMenu::LoadReportWatch : private juce::Timer
{
public:
    explicit LoadReportWatch (PellmixMenu& owner)
        : menu (owner)
        , deadline (juce::Time::getMillisecondCounter() + (juce::uint32)loadReportWaitMs)
    {
        // Polls ten times a second on the message thread. The deadline is counted from
        // construction.
        startTimer (100);
    }

private:
    void timerCallback() override
    {
        const auto& records = config().project.irRecords;
        // All flags are clear when there are no records at all, so an empty project is reported on
        // the first tick.
        const bool taken = std::none_of (records.begin(), records.end(),
                                         [] (const PellmixIrRecord& r) { return r.changed; });
        // reportProjectLoad resets the unique_ptr that owns this watch, so nothing may touch a
        // member after this call.
        if (taken || juce::Time::getMillisecondCounter() >= deadline)
            menu.reportProjectLoad(); // deletes this watch
    }

    PellmixMenu& menu;
    const juce::uint32 deadline;
};

PellmixMenu::PellmixMenu() = default;
PellmixMenu::~PellmixMenu() = default;

// Null when the configuration holds no menu, or a menu of another class. Callers such as the
// player check for that.
PellmixMenu* PellmixMenu::fromConfig()
{
    return dynamic_cast<PellmixMenu*> (PellmixConfig::getInstance()->menu.get());
}

// Null pointers and duplicates are ignored, so adding the same listener twice still gives one call
// per command.
void PellmixMenu::addListener (Listener* listener)
{
    const juce::ScopedLock scope (lock);
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PellmixMenu::removeListener (Listener* listener)
{
    const juce::ScopedLock scope (lock);
    listeners.removeAllInstancesOf (listener);
}

void PellmixMenu::setDocumentOpener (DocumentOpener opener)
{
    openDocument = std::move (opener);
}

juce::String PellmixMenu::aboutText()
{
    return juce::String ("Vantrel Melvane") + " " + "0.9.8" + "\n" +
           "Impulse responses blended, shaped and captured. (c) Harnwick" + "\n";
}

//==============================================================================
juce::StringArray PellmixMenu::getMenuBarNames()
{
    return {"File", "Setup", "?"};
}

juce::PopupMenu PellmixMenu::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    switch (topLevelMenuIndex)
    {
        case fileMenu:
            return fileMenuItems();
        case setupMenu:
            return setupMenuItems();
        case helpMenu:
            return helpMenuItems();
        default:
            return {};
    }
}

// Both save items get their own ids, but fileCommand sends both to saveProject, which always asks
// for a file.
juce::PopupMenu PellmixMenu::fileMenuItems() const
{
    juce::PopupMenu menu;
    menu.addItem (openProjectId, "Open project");
    menu.addItem (saveProjectId, "Save project");
    menu.addItem (saveProjectToId, "Save project to ...");
    menu.addSeparator();
    menu.addItem (exportIrId, "Export IR");
    menu.addSeparator();
    juce::PopupMenu playlists;
    playlists.addItem (addSourceFilesId, "Source");
    playlists.addItem (addTargetFilesId, "Target");
    menu.addSubMenu ("Add file to playlist", playlists);
    menu.addSeparator();
    menu.addItem (quitId, "Quit");
    return menu;
}

juce::PopupMenu PellmixMenu::setupMenuItems() const
{
    juce::PopupMenu menu;
    menu.addItem (audioDeviceSettingsId, "Audio device settings");
    menu.addItem (hardwareOptionsId, "Hardware I/O options");
    menu.addSeparator();
    juce::PopupMenu colours;
    colours.addItem (resetColoursId, "Reset colors");
    colours.addSeparator();
    for (const auto& item : colourItems)
        colours.addItem (resetColoursId + 1 + item.colourIndex, item.label);
    menu.addSubMenu ("Colors", colours);
    menu.addSeparator();
    // The item's tick shows config().toolTip as it is when the menu is built.
    menu.addItem (showTooltipId, "Show ToolTip", true, config().toolTip);
    return menu;
}

juce::PopupMenu PellmixMenu::helpMenuItems()
{
    // The list is rebuilt on every opening, so document ids always refer to the files of the last
    // menu that was shown.
    documents.clear();
    const auto folder = config().settings.docsFolder;
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (isListedDocument (entry.getFile()) && PellmixInputFile::isRegularFile (entry.getFile()))
                documents.add (entry.getFile());

    juce::PopupMenu menu;
    for (int i = 0; i < documents.size(); ++i)
        menu.addItem (firstDocumentId + i, documents[i].getFileNameWithoutExtension().substring (15));
    if (!documents.isEmpty())
        menu.addSeparator();
    menu.addItem (aboutId, "About");
    return menu;
}

//==============================================================================
void PellmixMenu::menuItemSelected (int menuItemID, int topLevelMenuIndex)
{
    switch (topLevelMenuIndex)
    {
        case fileMenu:
            fileCommand (menuItemID);
            break;
        case setupMenu:
            setupCommand (menuItemID);
            break;
        case helpMenu:
            helpCommand (menuItemID);
            break;
        default:
            break;
    }
}

void PellmixMenu::fileCommand (int id)
{
    switch (id)
    {
        case openProjectId:
            openProject();
            break;
        case saveProjectId:
        case saveProjectToId:
            saveProject();
            break;
        case exportIrId:
            exportIr();
            break;
        case quitId:
            // Through the application, which ends whatever else is open first.
            if (auto* application = juce::JUCEApplicationBase::getInstance())
                application->systemRequestedQuit();
            else
                juce::JUCEApplicationBase::quit();
            break;
        case addSourceFilesId:
        case addTargetFilesId:
            // Runs from the last listener to the first, and each listener picks its own file
            // through its own chooser.
            for (int i = listeners.size(); --i >= 0;)
            {
                auto* listener = listeners[i]; // null when a listener left during the loop
                if (listener == nullptr)
                    continue;
                if (id == addSourceFilesId)
                    listener->addSourceFiles();
                else
                    listener->addTargetFiles();
            }
            break;
        default:
            break;
    }
}

void PellmixMenu::setupCommand (int id)
{
    // An id that matches no branch and no colour item does nothing. A colour id opens the selector
    // for the index it encodes.
    if (id == audioDeviceSettingsId)
        runAudioSetupSequence (config());
    else if (id == hardwareOptionsId)
        runRoutingSequence (config());
    else if (id == showTooltipId)
        config().toggleTooltips();
    else if (id == resetColoursId)
        config().resetColours();
    else
        for (const auto& item : colourItems)
            if (id == resetColoursId + 1 + item.colourIndex)
                showColourSelector (item.colourIndex);
}

void PellmixMenu::helpCommand (int id)
{
    if (id == aboutId)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, aboutTitle, aboutText());
        return;
    }

    // An id maps to a slot of the list built by helpMenuItems. For example, firstDocumentId + 2
    // gives index 2. The regular-file check is repeated because the file may have been replaced
    // since the menu was built.
    const int index = id - firstDocumentId;
    // Only a regular file goes to the opener: a pipe or a device would hold the viewer for good.
    if (!juce::isPositiveAndBelow (index, documents.size()) ||
        !PellmixInputFile::isRegularFile (documents[index]))
        return;
    if (openDocument)
        openDocument (documents[index]);
    else
        openWithDesktop (documents[index]);
}

//==============================================================================
juce::File PellmixMenu::chooseFileToWrite (const juce::String& title, const juce::File& startIn,
                                           const juce::String& extension)
{
    // Returns an empty File on cancel, or when an overwrite is declined. Callers test for
    // juce::File() to tell that apart from a real choice.
    const auto files = PellmixFileChooser::choose (
        {title, startIn, "*" + extension + ";", PellmixFileChooser::Mode::save, true});
    if (files.isEmpty())
        return {};
    const auto chosen = files.getFirst();
    // For example, with the extension ".vmp", "mix" becomes "mix.vmp" next to it, and "mix.vmp" is
    // returned as chosen.
    if (chosen.hasFileExtension (extension))
        return chosen;

    // The chooser warned about the name as typed; the completed name gets the same warning.
    const auto completed = chosen.getSiblingFile (chosen.getFileName() + extension);
    if (!PellmixFileChooser::confirmOverwrite (completed))
        return {};
    return completed;
}

void PellmixMenu::openProject()
{
    const auto files =
        PellmixFileChooser::choose ({"Open Melvane project", config().settings.productFolder, "*.vmp;"});
    if (files.isEmpty())
        return;
    const auto file = files.getFirst();
    loadReportWatch.reset(); // a report of an earlier load is not told any more
    auto problem = XmlFileProblem::none;
    // On failure the project is left unchanged and no watch runs. On success a new watch waits for
    // the IR records to settle before reporting.
    if (!config().loadProject (file, &problem))
    {
        const auto reason =
            problem == XmlFileProblem::none ? juce::String() : "It " + describe (problem) + ". ";
        showWarning ("Open project", "This file could not be read as a Melvane project:\n" +
                                         file.getFullPathName() + "\n\n" + reason +
                                         "The project was not changed.");
    }
    else
        loadReportWatch = std::make_unique<LoadReportWatch> (*this);
}

void PellmixMenu::reportProjectLoad()
{
    // Destroys the watch first, including when the watch itself is the caller, so any earlier
    // report attempt stops here.
    loadReportWatch.reset();
    const auto& project = config().project;
    if (!project.lastLoadReport.isEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Open project",
                                                project.lastLoadReport.describe (project.projectFile));
}

void PellmixMenu::saveProject()
{
    // Writing goes through writeOrTell, so a failed save only warns, and says whether an older
    // file was kept.
    const auto file = chooseFileToWrite ("Save Melvane project", config().settings.productFolder, ".vmp");
    if (file != juce::File())
        writeOrTell (file, "Save project", "The project",
                     [] (const juce::File& f) { return config().saveProject (f); });
}

void PellmixMenu::exportIr()
{
    const auto file = chooseFileToWrite ("Output file", config().settings.impulsesFolder, ".vir");
    if (file != juce::File())
        writeOrTell (file, "Export IR", "The IR",
                     [] (const juce::File& f) { return config().engine.exportIr (f); });
}

//==============================================================================
void PellmixMenu::showColourSelector (int colourIndex)
{
    using Selector = juce::ColourSelector;
    // The selector is handed over to the call-out box, which owns it from the launch on.
    auto selector = std::make_unique<Selector> (Selector::showAlphaChannel | Selector::showColourAtTop |
                                                    Selector::showSliders | Selector::showColourspace,
                                                4, 7);
    // The name carries the colour key, and changeListenerCallback reads it back to find which
    // colour to change.
    selector->setName (PellmixSettings::colourKeys[colourIndex]);
    selector->setCurrentColour (*config().getColourByIndex (colourIndex), juce::dontSendNotification);
    selector->addChangeListener (this);
    selector->setColour (Selector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);
    // The box is placed at a fixed area near the top-left and has no parent component.
    juce::CallOutBox::launchAsynchronously (std::move (selector), {20, 20, 450, 200}, nullptr);
}

void PellmixMenu::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;
    // The first key equal to the selector's name wins. A name that matches no key changes nothing.
    for (int k = 0; k < PellmixConfig::numColours; ++k)
        if (selector->getName() == PellmixSettings::colourKeys[k])
        {
            *config().getColourByIndex (k) = selector->getCurrentColour();
            config().notifyColourChanged (k);
            return;
        }
}
