// The menu-bar model in-process: each menu walked item by item, every (menu, id) command with its
// effect, file choosers answered by a stub and message boxes closed as they come;
// project files, IR export, playlists, tooltips, colours and their selectors, the "?" documents
// and their opener.
#include "ResultTestSupport.h"
#include "UiTestSupport.h"
#include "app/ModalCloser.h"
#include "support/HostileFiles.h"
#include "engine/FFTReal.h"
#include "engine/PellmixVirFile.h"
#include "platform/DocumentOpener.h"
#include "ui/PellmixMenu.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <sys/resource.h>

using ui_test::OnScreen;

namespace
{
// One line per item: "id label", "---" for a separator, "> label" for a sub-menu followed by its
// items indented; " [ticked]" and " [disabled]" as they apply.
void describe (const juce::PopupMenu& menu, std::vector<std::string>& lines, const std::string& indent = {})
{
    // Walks only the top level here; each sub-menu is described by the recursive call below, right
    // after its "> label" line, so its items come out in place and two spaces deeper per level.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line = indent;
        if (item.isSeparator)
            line += "---";
        else if (item.subMenu != nullptr)
            line += "> " + item.text.toStdString();
        else
            line += std::to_string (item.itemID) + " " + item.text.toStdString();
        // The markers follow the text, so a ticked item with id 3 reads "3 Show ToolTip [ticked]",
        // and one both ticked and disabled would carry both markers in that order.
        if (item.isTicked)
            line += " [ticked]";
        if (!item.isEnabled)
            line += " [disabled]";
        lines.push_back (line);
        if (item.subMenu != nullptr)
            describe (*item.subMenu, lines, indent + "  ");
    }
}

// Top-level entry: starts with no indent and returns the lines in the order the menu holds them,
// which is the order the tests compare against.
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    describe (menu, lines);
    return lines;
}

// Records each playlist callback as "<name> source" or "<name> target" into one shared trace, so
// the order in which several listeners are called can be read back; the trace is held by reference
// and must outlive the listener.
struct NamedListener : PellmixMenu::Listener
{
    NamedListener (std::string n, std::vector<std::string>& t)
        : name (std::move (n))
        , trace (t)
    {
    }
    void addSourceFiles() override { trace.push_back (name + " source"); }
    void addTargetFiles() override { trace.push_back (name + " target"); }
    std::string name;
    std::vector<std::string>& trace;
};

// Looks at direct children only and returns the first ColourSelector found, or nullptr; it serves
// both for modal boxes handed to a ModalCloser and for call-out boxes.
juce::ColourSelector* selectorIn (juce::Component& box)
{
    for (auto* child : box.getChildren())
        if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
            return selector;
    return nullptr;
}

// Scans the desktop's top-level components, so it finds a call-out box only when that box is a
// window of its own, as the colour test checks; returns the first one or nullptr.
juce::CallOutBox* openCallOutBox()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

// Depth-first and pre-order: each child's tag is tested before its subtree is searched, so the
// first match in document order wins; nullptr when no element has the name.
const juce::XmlElement* findElement (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasTagName (name))
            return child;
        if (auto* found = findElement (*child, name))
            return found;
    }
    return nullptr;
}

// Used both to feed the decoder and to compare two exported files byte for byte with vector
// equality.
std::vector<juce::uint8> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return {data, data + block.getSize()};
}

// Decodes a vir file's band 0; empty when it does not decode.
std::vector<float> decodedBand0 (const juce::File& file)
{
    // The decoder fills three band buffers of bandLength floats each; only band 0 is kept, and
    // callers tell success apart by checking that the size equals bandLength.
    const auto bytes = bytesOf (file);
    std::vector<std::vector<float>> bands (3, std::vector<float> (PellmixVir::bandLength));
    float* pointers[3] = {bands[0].data(), bands[1].data(), bands[2].data()};
    FFTReal<float> fft (PellmixVir::fftSize);
    if (!PellmixVir::decode (bytes.data(), bytes.size(), pointers, fft))
        return {};
    return bands[0];
}

// Uncentred normalised dot product over the first n values, so scale does not matter: a = {1,2}, b
// = {2,4} give ab = 10, aa = 5, bb = 20 and 10 / sqrt(100) = 1; an all-zero input gives 0/0, NaN,
// which fails any "greater than" check.
double correlation (const std::vector<float>& a, const float* b, size_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (double)a[i] * b[i];
        aa += (double)a[i] * a[i];
        bb += (double)b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}

// Each test gets a fresh configuration environment, a temporary folder for its files, a chooser
// stub and a menu whose document opener only records; members are built in declaration order, so
// the display check runs first.
class Menu : public ::testing::Test
{
protected:
    // The fatal assertions end SetUp early, and gtest then skips the test body; the jack log is
    // printed to explain a missing configuration.
    void SetUp() override
    {
        ASSERT_TRUE (displayStarted);
        ASSERT_NE (env.config, nullptr) << env.jack.logText();
        menu = PellmixMenu::fromConfig();
        ASSERT_NE (menu, nullptr);
        // Documents are recorded instead of opened, so help-menu tests launch nothing on the
        // desktop; the desktop opener test puts the real one back with an empty function.
        menu->setDocumentOpener ([this] (const juce::File& f) { opened.push_back (f); });
    }

    PellmixConfig& config() { return *env.config; }
    // Only builds a path inside the temporary folder; the file need not exist, which is how names
    // typed into the chooser are made.
    juce::File file (const std::string& name) const { return juce::File (files.child (name)); }

    // Runs a command and lets the asynchronous parts (call-out boxes, change messages) happen.
    void run (int menuIndex, int id)
    {
        // menuItemSelected takes the id first and the menu index second, the reverse of this
        // helper's parameters.
        menu->menuItemSelected (id, menuIndex);
        OnScreen::pump (150);
    }

    // Sets records in two slots and a +12 dB EQ band, as the IR blocks and the EQ panel would.
    void makeProject()
    {
        // ASSERT in a void helper only returns from the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE (ui_test::writeIrWav (file ("a.wav"), 96000.0, 2048, {{0, 1.0f}, {30, -0.5f}}));
        ASSERT_TRUE (ui_test::writeIrWav (file ("b.wav"), 48000.0, 1024, {{5, 0.8f}, {6, 0.4f}}));
        // Only slots 1 and 6 are given files; the other six keep the fixture's records.
        auto& p = config().project;
        p.setIrRecord (1, file ("a.wav"), true, false, 1500, 10, 12.3f, false, -3.0f);
        p.setIrRecord (6, file ("b.wav"), false, false, 1792, 0, 50.0f, false, 4.0f);
        // Every band is zeroed and one set to +12 dB, so the blend with the EQ on and with it off
        // must differ and the export test can tell them apart.
        std::fill (std::begin (p.eqGainsDb), std::end (p.eqGainsDb), 0.0f);
        p.eqGainsDb[7] = 12.0f;
        p.eqOn = true;
    }
    // What the IR blocks and the EQ panel do with the records on their timers.
    void applyProjectToEngine()
    {
        // Mirrors the panels' timers: loads each slot's file, then pushes its parameters, solo and
        // mute, without touching the project records.
        auto& p = config().project;
        auto& engine = config().engine;
        for (int slot = 0; slot < 8; ++slot)
        {
            const auto r = p.irRecords[slot];
            // A slot whose path equals a default-constructed File holds no IR and is skipped, so
            // engine.loadIr is never asked to load an empty path.
            if (r.path == juce::File())
                continue;
            ASSERT_TRUE (engine.loadIr (slot, r.path));
            engine.setIrParameters (slot, r.length, r.offset, r.phase, r.invert, r.gain);
            engine.setSolo (slot, r.solo);
            engine.setMute (slot, r.mute);
        }
        engine.setSolo (1, false); // both slots sound
        // Passes the project's gain bank; later calls in the export test pass nullptr and false
        // and still get the +12 dB band, which shows the engine keeps the gains it was given here.
        engine.blend (p.eqGainsDb, true, p.eqOn);
    }

    const bool displayStarted = ui_test::processDisplay().started(); // before anything opens X
    // Its config pointer can be null when start-up failed, which SetUp reports together with the
    // jack log.
    ui_test::ConfigEnvironment env;
    pellmix_test::TempDir files{"pellmix-menu"};
    PellmixMenu* menu = nullptr;
    ui_test::ChooserStub chooser;
    std::vector<juce::File> opened;
};
} // namespace

TEST_F (Menu, EachMenuItemByItem)
{
    // Exactly three menus, indexed 0, 1 and 2, the same indexes the menuItemSelected calls use.
    EXPECT_EQ (menu->getMenuBarNames(), juce::StringArray ({"File", "Setup", "?"}));

    // Expected File menu: ids 1 to 5 at top level and 11 and 12 in the playlist sub-menu, which
    // describe indents by two spaces.
    const std::vector<std::string> file = {
        "1 Open project",         "2 Save project", "3 Save project to ...", "---", "4 Export IR", "---",
        "> Add file to playlist", "  11 Source",    "  12 Target",           "---", "5 Quit"};
    EXPECT_EQ (describe (menu->getMenuForIndex (0, "File")), file);

    // Labels are matched exactly as the menu builds them; the Colors sub-menu lists no id 17, and
    // the dispatch test shows that id does nothing.
    std::vector<std::string> setup = {"1 Audio device settings",
                                      "2 Hardware I/O options",
                                      "---",
                                      "> Colors",
                                      "  10 Reset colors",
                                      "  ---",
                                      "  11 Input color",
                                      "  12 Ouput color",
                                      "  13 Source color",
                                      "  14 Target color",
                                      "  15 IRs color",
                                      "  16 Volume color",
                                      "  18 Grid color",
                                      "---",
                                      "3 Show ToolTip [ticked]"};
    // The tooltip switch must start on, or the toggles below would run in the opposite order.
    ASSERT_TRUE (config().toolTip);
    EXPECT_EQ (describe (menu->getMenuForIndex (1, "Setup")), setup);

    // The tick follows the switch, each time the menu is built.
    for (bool on : {false, true, false})
    {
        // Each run flips the switch, so starting from on the values go off, on, off; only the last
        // expected line changes each time.
        run (PellmixMenu::setupMenu, PellmixMenu::showTooltipId);
        EXPECT_EQ (config().toolTip, on);
        setup.back() = on ? "3 Show ToolTip [ticked]" : "3 Show ToolTip";
        EXPECT_EQ (describe (menu->getMenuForIndex (1, "Setup")), setup);
    }

    // An empty documents folder: "About" only.
    EXPECT_EQ (describe (menu->getMenuForIndex (2, "?")), std::vector<std::string> ({"1 About"}));
    // Indexes outside 0 to 2 give an empty menu whatever name is passed, so the index alone
    // chooses the menu.
    for (int index : {-1, 3, 99})
        EXPECT_TRUE (describe (menu->getMenuForIndex (index, {})).empty()) << index;
}

TEST_F (Menu, CommandTableDispatchesByMenuAndId)
{
    std::vector<std::string> trace;
    // Call-out boxes come through the closer too; one that holds a ColourSelector is logged by the
    // selector's name, any other modal by its own name.
    ModalCloser closer (
        [&trace] (juce::Component& modal)
        {
            if (auto* selector = selectorIn (modal))
                trace.push_back ("selector " + selector->getName().toStdString());
            else
                trace.push_back ("modal " + modal.getName().toStdString());
        });
    // Catches the colour-index and tooltip broadcasts the menu sends, so a command's effect can be
    // checked without any panel.
    ui_test::BroadcastRecorder broadcasts;
    NamedListener a ("A", trace), b ("B", trace);
    // The repeated add and the null add leave two listeners, as each playlist case expects exactly
    // one "B" and one "A" entry, the later-added listener first.
    menu->addListener (&a);
    menu->addListener (&b);
    menu->addListener (&a);      // once only
    menu->addListener (nullptr); // ignored

    // Project choosers start in the product folder and the export chooser in the impulses folder;
    // the chooser descriptions include that folder.
    const std::string product = config().settings.productFolder.getFullPathName().toStdString();
    const std::string impulses = config().settings.impulsesFolder.getFullPathName().toStdString();
    struct Case
    {
        int menuIndex, id;
        std::vector<std::string> expected;
    };
    // Audio device settings opens two boxes in turn, its own and then the hardware options; the
    // two tooltip cases toggle off and then on again, since the switch starts on; colour reset
    // broadcasts every index from 0 to 7.
    const Case cases[] = {
        {0, 1, {"open 'Open Melvane project' in " + product + " *.vmp;"}},
        {0, 2, {"save 'Save Melvane project' in " + product + " *.vmp; (asks before overwriting)"}},
        {0, 3, {"save 'Save Melvane project' in " + product + " *.vmp; (asks before overwriting)"}},
        {0, 4, {"save 'Output file' in " + impulses + " *.vir; (asks before overwriting)"}},
        {0, 11, {"B source", "A source"}},
        {0, 12, {"B target", "A target"}},
        {1, 1, {"modal Audio device settings", "modal Hardware I/O options"}},
        {1, 2, {"modal Hardware I/O options"}},
        {1, 3, {"tooltips off"}},
        {1, 3, {"tooltips on"}},
        {1,
         10,
         {"colour 0", "colour 1", "colour 2", "colour 3", "colour 4", "colour 5", "colour 6", "colour 7"}},
        {1, 11, {"selector inputColour"}},
        {1, 12, {"selector outputColour"}},
        {1, 13, {"selector sourceColour"}},
        {1, 14, {"selector targetColour"}},
        {1, 15, {"selector irColour"}},
        {1, 16, {"selector gainColour"}},
        {1, 18, {"selector gridColour"}},
        {2, 1, {"modal About Vantrel Melvane..."}},
        // Ids that no menu lists, and ids of one menu sent with another menu's index.
        {0, 0, {}},
        {0, 6, {}},
        {0, 10, {}},
        {0, 13, {}},
        {0, 100, {}},
        {1, 0, {}},
        {1, 4, {}},
        {1, 5, {}},
        {1, 17, {}},
        {1, 19, {}},
        {2, 0, {}},
        {2, 2, {}},
        {2, 11, {}},
        {2, 100, {}},
        {3, 1, {}},
        {-1, 4, {}},
    };
    // Every record is cleared before each run, so a case sees only what its own command did.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "menu " << c.menuIndex << ", id " << c.id);
        trace.clear();
        chooser.requests.clear();
        broadcasts.colours.clear();
        broadcasts.tooltips.clear();
        run (c.menuIndex, c.id);
        OnScreen::pump (100); // the closer's next tick

        // The trace is built in a fixed order, closer and listener entries first, then chooser
        // requests, colours and tooltips, and each expected list follows that order.
        for (const auto& r : chooser.requests)
            trace.push_back (ui_test::describe (r));
        for (int index : broadcasts.colours)
            trace.push_back ("colour " + std::to_string (index));
        for (bool on : broadcasts.tooltips)
            trace.push_back (on ? "tooltips on" : "tooltips off");
        EXPECT_EQ (trace, c.expected);
    }
    // If the closer had missed a selector, its call-out box would still be on the desktop here.
    EXPECT_EQ (openCallOutBox(), nullptr) << "every selector was closed";
}

TEST_F (Menu, AboutBoxShowsNameVersionAndNotice)
{
    juce::String description;
    auto icon = juce::MessageBoxIconType::NoIcon;
    // Keeps the description and icon of the last box closed; the name check below makes sure it
    // was the About box.
    ModalCloser closer (
        [&] (juce::Component& modal)
        {
            description = modal.getDescription();
            if (auto* box = dynamic_cast<juce::AlertWindow*> (&modal))
                icon = box->getAlertType();
        });
    run (PellmixMenu::helpMenu, PellmixMenu::aboutId);
    ASSERT_EQ (closer.closedNames, std::vector<juce::String> ({"About Vantrel Melvane..."}));
    EXPECT_EQ (icon, juce::MessageBoxIconType::InfoIcon);

    const auto text = PellmixMenu::aboutText();
    // The box describes itself as its title, ". ", then the whole text, so the text is compared in
    // full here.
    EXPECT_EQ (description, juce::String ("About Vantrel Melvane...") + ". " + text);
    EXPECT_TRUE (text.startsWith ("Vantrel Melvane 0.9.8\n"));
    EXPECT_TRUE (text.endsWith ("\n"));
    juce::StringArray lines;
    // trimEnd drops the final newline first; otherwise addLines would add an empty third line and
    // the count of two would fail.
    lines.addLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].isNotEmpty());
}

TEST_F (Menu, ProjectRoundTripThroughOpenAndSave)
{
    ASSERT_NO_FATAL_FAILURE (makeProject());
    const auto before = config().project.irRecords;

    // A name typed without its extension is saved with it.
    chooser.answer = {file ("session")};
    run (PellmixMenu::fileMenu, PellmixMenu::saveProjectToId);
    const auto saved = file ("session.vmp");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (file ("session").exists());

    // "Save project" asks again each time; a cancelled chooser writes nothing.
    const auto savedText = saved.loadFileAsString();
    // An empty answer stands for a cancelled chooser; requests are not cleared, so the count of
    // two covers the earlier save and this one, which shows "Save project" asks again.
    chooser.answer.clear();
    run (PellmixMenu::fileMenu, PellmixMenu::saveProjectId);
    EXPECT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (saved.loadFileAsString(), savedText);

    // Wipe the project, then open the file again.
    auto& p = config().project;
    // Empties every slot and every EQ band with the same values, and resets eqChanged, so the
    // flags seen after opening can only come from the load.
    for (int i = 0; i < 8; ++i)
        p.setIrRecord (i, {}, false, false, 1792, 0, 0.0f, false, 0.0f);
    std::fill (std::begin (p.eqGainsDb), std::end (p.eqGainsDb), 0.0f);
    p.eqOn = false;
    p.eqChanged = false;
    // Kept to show that opening a project leaves the engine's sum as it was.
    const auto sumBefore = config().engine.getSum().bands[0];

    chooser.answer = {saved};
    // The stub answers with the file saved above, so the open reads back exactly what was written.
    run (PellmixMenu::fileMenu, PellmixMenu::openProjectId);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        const auto r = p.irRecords[i];
        const auto& e = before.getReference (i);
        EXPECT_EQ (r.path, e.path);
        EXPECT_EQ (r.solo, e.solo);
        EXPECT_EQ (r.mute, e.mute);
        EXPECT_EQ (r.length, e.length);
        EXPECT_EQ (r.offset, e.offset);
        EXPECT_FLOAT_EQ (r.phase, e.phase);
        EXPECT_FLOAT_EQ (r.gain, e.gain);
        // Every record is flagged changed, empty slots included, so the blocks pick them all up on
        // their timers.
        EXPECT_TRUE (r.changed) << "the IR blocks take every loaded record on their timers";
    }
    EXPECT_EQ (p.irRecords[1].path, file ("a.wav"));
    EXPECT_EQ (p.irRecords[6].path, file ("b.wav"));
    EXPECT_EQ (p.eqGainsDb[7], 12.0f);
    EXPECT_TRUE (p.eqOn);
    EXPECT_TRUE (p.eqChanged);
    EXPECT_EQ (config().engine.getSum().bands[0], sumBefore) << "a load leaves the engine to the panels";

    // The records taken over as the panels do give a non-empty blend.
    ASSERT_NO_FATAL_FAILURE (applyProjectToEngine());
    // The engine's sum only becomes non-zero once the records are pushed as the panels would push
    // them.
    const auto& band = config().engine.getSum().bands[0];
    EXPECT_TRUE (std::any_of (band.begin(), band.end(), [] (float v) { return v != 0.0f; }));
}

TEST_F (Menu, ExportWritesTheBlendAndFollowsTheEqSwitch)
{
    ASSERT_NO_FATAL_FAILURE (makeProject());
    ASSERT_NO_FATAL_FAILURE (applyProjectToEngine());
    auto& engine = config().engine;
    auto& p = config().project;

    // Each export answers the chooser with a typed name; "without-eq.vir" already has its
    // extension and keeps it as typed.
    auto exportTo = [this] (const std::string& typed)
    {
        chooser.answer = {file (typed)};
        run (PellmixMenu::fileMenu, PellmixMenu::exportIrId);
    };
    // A valid export has the fixed spectral size, decodes, and matches the engine's current band 0
    // with a correlation above 0.999, so the file holds the blend as it stood at that moment.
    auto expectValid = [&engine] (const juce::File& vir)
    {
        ASSERT_TRUE (vir.existsAsFile()) << vir.getFullPathName();
        EXPECT_EQ (vir.getSize(), PellmixVir::spectralFileSize);
        const auto band = decodedBand0 (vir);
        ASSERT_EQ (band.size(), (size_t)PellmixVir::bandLength) << "the file decodes";
        EXPECT_GT (correlation (band, engine.getSum().bands[0].data(), band.size()), 0.999);
    };

    exportTo ("with-eq");
    ASSERT_NO_FATAL_FAILURE (expectValid (file ("with-eq.vir")));

    p.eqOn = false; // the EQ panel's switch, then its blend
    // Rebuilds the blend with the EQ switch alone, as the panel does; no gain bank is passed.
    engine.blend (nullptr, false, p.eqOn);
    exportTo ("without-eq.vir");
    ASSERT_NO_FATAL_FAILURE (expectValid (file ("without-eq.vir")));
    EXPECT_NE (bytesOf (file ("with-eq.vir")), bytesOf (file ("without-eq.vir")));

    p.eqOn = true; // the bank keeps the +12 dB band
    engine.blend (nullptr, false, p.eqOn);
    exportTo ("again");
    // With the same blend, the export is byte-identical to the first one, so the output depends
    // only on the engine's state.
    EXPECT_EQ (bytesOf (file ("again.vir")), bytesOf (file ("with-eq.vir")));
}

TEST_F (Menu, TypedNamesGetTheirExtensionAndTheOverwriteWarning)
{
    int overwriteAnswer = 0;
    // No observer is given; the second callback ends each modal with the current overwriteAnswer,
    // which stands in for the user's button.
    ModalCloser closer ({}, [&overwriteAnswer] (juce::Component& modal)
                        { modal.exitModalState (overwriteAnswer); });
    ASSERT_TRUE (file ("kept.vmp").replaceWithText ("old project"));
    ASSERT_TRUE (file ("replaced.vmp").replaceWithText ("old project"));
    ASSERT_TRUE (file ("kept.vir").replaceWithText ("old ir"));

    struct Case
    {
        int id;
        const char* typed;
        const char* written; // null: nothing written
        int answer;          // to the overwrite warning: 1 overwrite, 0 cancel
        bool warned;
    };
    // "upper.VMP" keeps its name because the extension check ignores letter case; "notes.txt" gets
    // ".vmp" added because any other extension does not count; "kept" warns even though no file of
    // that exact name exists, because kept.vmp does, so the check runs after the extension is
    // added.
    const Case cases[] = {
        {PellmixMenu::saveProjectId, "plain", "plain.vmp", 0, false},
        {PellmixMenu::saveProjectToId, "upper.VMP", "upper.VMP", 0, false},
        {PellmixMenu::saveProjectId, "notes.txt", "notes.txt.vmp", 0, false},
        {PellmixMenu::saveProjectId, "kept", nullptr, 0, true},
        {PellmixMenu::saveProjectToId, "replaced", "replaced.vmp", 1, true},
        {PellmixMenu::exportIrId, "ir", "ir.vir", 0, false},
        {PellmixMenu::exportIrId, "named.vir", "named.vir", 0, false},
        {PellmixMenu::exportIrId, "kept", nullptr, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        closer.closedNames.clear();
        overwriteAnswer = c.answer;
        chooser.answer = {file (c.typed)};
        run (PellmixMenu::fileMenu, c.id);

        // The warning box appears only when the final name exists, and it is the only box any of
        // these cases shows.
        EXPECT_EQ (closer.closedNames.size(), c.warned ? 1u : 0u);
        if (c.warned && !closer.closedNames.empty())
        {
            EXPECT_EQ (closer.closedNames[0], "File already exists");
        }
        if (c.written != nullptr)
        {
            const auto written = file (c.written);
            ASSERT_TRUE (written.existsAsFile());
            // Projects must parse as XML and exports must have the spectral size; the command id
            // tells which check applies.
            const bool isProject = c.id != PellmixMenu::exportIrId;
            if (isProject)
                EXPECT_NE (juce::XmlDocument::parse (written), nullptr);
            else
                EXPECT_EQ (written.getSize(), PellmixVir::spectralFileSize);
        }
    }
    // Both refusals left their older files untouched, and no file was written under the bare typed
    // name.
    EXPECT_EQ (file ("kept.vmp").loadFileAsString(), "old project");
    EXPECT_EQ (file ("kept.vir").loadFileAsString(), "old ir");
    EXPECT_FALSE (file ("kept").exists());
}

TEST_F (Menu, FailuresAreToldAndChangeNothing)
{
    // Every box of a failure is a warning; its text as the box tells it (title, ". ", message).
    std::vector<juce::String> texts;
    ModalCloser closer (
        [&texts] (juce::Component& modal)
        {
            // An ASSERT inside the lambda only returns from the lambda; the EXPECTs after it are
            // skipped for that box, while the failure is still recorded.
            auto* box = dynamic_cast<juce::AlertWindow*> (&modal);
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon) << modal.getName();
            texts.push_back (modal.getDescription());
        });
    ASSERT_NO_FATAL_FAILURE (makeProject());
    auto& p = config().project;

    // Files that are not projects: missing, not XML, XML of something else.
    ASSERT_TRUE (file ("broken.vmp").replaceWithText ("<MelvaneProject><IRs><IR length=\"1\""));
    ASSERT_TRUE (file ("other.vmp").replaceWithText ("<Playlist><Entry/></Playlist>"));
    for (const char* name : {"missing.vmp", "broken.vmp", "other.vmp"})
    {
        SCOPED_TRACE (name);
        closer.closedNames.clear();
        // Each attempt compares against a copy of the records taken just before it.
        const auto records = p.irRecords;
        chooser.answer = {file (name)};
        run (PellmixMenu::fileMenu, PellmixMenu::openProjectId);
        EXPECT_EQ (closer.closedNames, std::vector<juce::String> ({"Open project"}));
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (p.irRecords[i].path, records.getReference (i).path);
            EXPECT_FALSE (p.irRecords[i].changed);
        }
        EXPECT_FALSE (p.eqChanged);
    }

    // Writes into a folder that does not exist: no older file, so none is spoken of.
    struct WriteCase
    {
        int id;
        const char* target;
        const char* box;
    };
    const juce::String olderFileKept = "An older file of that name was left as it was.";
    // The "nowhere" folder is never created, so each write fails before any file exists.
    for (const auto& c : {WriteCase{PellmixMenu::saveProjectId, "nowhere/x.vmp", "Save project"},
                          WriteCase{PellmixMenu::exportIrId, "nowhere/x.vir", "Export IR"}})
    {
        closer.closedNames.clear();
        texts.clear();
        chooser.answer = {file (c.target)};
        run (PellmixMenu::fileMenu, c.id);
        EXPECT_EQ (closer.closedNames, std::vector<juce::String> ({c.box}));
        EXPECT_FALSE (file (c.target).exists());
        ASSERT_EQ (texts.size(), 1u);
        EXPECT_TRUE (texts[0].contains (file (c.target).getFullPathName())) << texts[0];
        EXPECT_FALSE (texts[0].contains (olderFileKept)) << texts[0];
    }

    // A write cut short (a file-size limit far below the file's size) over an older file: the
    // older file stays whole.
    ASSERT_TRUE (file ("old.vmp").replaceWithText ("older project"));
    ASSERT_TRUE (file ("old.vir").replaceWithText ("older ir"));
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // whole test process; the old handler is restored after the loop.
    auto* oldHandler = signal (SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit (RLIMIT_FSIZE, &saved);
    for (const auto& c : {WriteCase{PellmixMenu::saveProjectId, "old.vmp", "Save project"},
                          WriteCase{PellmixMenu::exportIrId, "old.vir", "Export IR"}})
    {
        closer.closedNames.clear();
        texts.clear();
        chooser.answer = {file (c.target)};
        // Only the soft limit drops, to 200 bytes, and the hard limit is kept, so the saved limit
        // can be set back without privileges.
        rlimit small{200, saved.rlim_max};
        setrlimit (RLIMIT_FSIZE, &small);
        // Called directly, without pumping, so the small limit is in force only for this command
        // and is lifted before anything else writes.
        menu->menuItemSelected (c.id, PellmixMenu::fileMenu); // the box closes within this call
        setrlimit (RLIMIT_FSIZE, &saved);
        EXPECT_EQ (closer.closedNames, std::vector<juce::String> ({c.box}));
        ASSERT_EQ (texts.size(), 1u);
        EXPECT_TRUE (texts[0].contains (olderFileKept)) << texts[0];
    }
    signal (SIGXFSZ, oldHandler);
    // Each failed write was reported as leaving the older file, and both older files are still
    // whole.
    EXPECT_EQ (file ("old.vmp").loadFileAsString(), "older project");
    EXPECT_EQ (file ("old.vir").loadFileAsString(), "older ir");
}

TEST_F (Menu, PlaylistCommandsCallTheListenersLastRegisteredFirst)
{
    std::vector<std::string> trace;
    NamedListener a ("A", trace), b ("B", trace), c ("C", trace);
    // Adding b a second time neither duplicates nor moves it, so the call order is C, B, A: last
    // registered first, with b at its first position.
    for (auto* l : {&a, &b, &c, &b})
        menu->addListener (l);

    run (PellmixMenu::fileMenu, PellmixMenu::addSourceFilesId);
    EXPECT_EQ (trace, std::vector<std::string> ({"C source", "B source", "A source"}));

    trace.clear();
    menu->removeListener (&b);
    run (PellmixMenu::fileMenu, PellmixMenu::addTargetFilesId);
    EXPECT_EQ (trace, std::vector<std::string> ({"C target", "A target"}));

    // The same ids in the other menus are other commands.
    trace.clear();
    // In the Setup menu id 11 opens the input-colour selector, and in the "?" menu id 12 is
    // neither About nor a document; neither reaches the listeners.
    run (PellmixMenu::setupMenu, PellmixMenu::addSourceFilesId);
    run (PellmixMenu::helpMenu, PellmixMenu::addTargetFilesId);
    // Closes the selector that the Setup command opened, so no call-out box outlives the test.
    if (auto* box = openCallOutBox())
        box->dismiss();
    OnScreen::pump (100);
    EXPECT_TRUE (trace.empty());
}

TEST_F (Menu, TooltipAndColourCommandsBroadcastAndSaveNothing)
{
    ui_test::BroadcastRecorder broadcasts;
    const auto settingsFile = config().settings.getSettingsFile();
    // The settings file must not exist yet, so its absence at the end shows the commands saved
    // nothing.
    ASSERT_FALSE (settingsFile.exists());

    run (PellmixMenu::setupMenu, PellmixMenu::showTooltipId);
    run (PellmixMenu::setupMenu, PellmixMenu::showTooltipId);
    EXPECT_EQ (broadcasts.tooltips, std::vector<bool> ({false, true}));

    // Gives each colour its own non-default value, 0xff102030 plus its index, so the reset must
    // restore every one of them.
    for (int i = 0; i < PellmixConfig::numColours; ++i)
        *config().getColourByIndex (i) = juce::Colour (0xff102030u + (juce::uint32)i);
    run (PellmixMenu::setupMenu, PellmixMenu::resetColoursId);
    EXPECT_EQ (broadcasts.colours, std::vector<int> ({0, 1, 2, 3, 4, 5, 6, 7}));
    for (int i = 0; i < PellmixConfig::numColours; ++i)
        EXPECT_EQ (*config().getColourByIndex (i), PellmixConfig::getDefaultColour (i)) << i;
    // The grid colour is checked against a fixed value as well as through the index loop.
    EXPECT_EQ (config().gridColour.getARGB(), 0xff2f2f2fu);

    EXPECT_FALSE (settingsFile.exists()) << "nothing is saved at that moment";
}

TEST_F (Menu, ColourSelectorChangesReachTheConfigurationListenersAndTheNextSave)
{
    ui_test::BroadcastRecorder broadcasts;
    const auto settingsFile = config().settings.getSettingsFile();
    config().outputColour = juce::Colour (0xff405060);

    // Id 12 of the Setup menu is the output-colour selector.
    run (PellmixMenu::setupMenu, 12); // "Ouput color"
    auto* box = openCallOutBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), nullptr) << "a window of its own";
    juce::Component::SafePointer<juce::ColourSelector> selector (selectorIn (*box));
    ASSERT_NE (selector.getComponent(), nullptr);
    EXPECT_EQ (selector->getName(), "outputColour");
    EXPECT_EQ (selector->getCurrentColour(), juce::Colour (0xff405060));
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (selector->findColour (juce::ColourSelector::backgroundColourId),
               juce::Colours::transparentBlack);
    // Opening the selector broadcasts nothing; only a change does.
    EXPECT_TRUE (broadcasts.colours.empty());

    // Each change while the user picks goes through at once.
    for (auto argb : {0xff12ab34u, 0x80ff0000u})
    {
        selector->setCurrentColour (juce::Colour (argb));
        OnScreen::pump (100);
        EXPECT_EQ (config().outputColour.getARGB(), argb);
    }
    EXPECT_EQ (broadcasts.colours, std::vector<int> ({1, 1}));
    EXPECT_FALSE (settingsFile.exists());

    box->dismiss();
    OnScreen::pump (200);
    // The SafePointer becomes null once the selector is deleted, which shows the box owned it.
    EXPECT_EQ (selector.getComponent(), nullptr) << "the call-out box deletes its selector";
    EXPECT_EQ (openCallOutBox(), nullptr);

    // The routing sequence saves the settings, colours included.
    {
        // The closer is scoped to this block, so it stops closing modals once the hardware options
        // box is done.
        ModalCloser closer;
        run (PellmixMenu::setupMenu, PellmixMenu::hardwareOptionsId);
        ASSERT_EQ (closer.closedNames, std::vector<juce::String> ({"Hardware I/O options"}));
    }
    auto xml = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (xml, nullptr);
    auto* saved = findElement (*xml, "outputColour");
    ASSERT_NE (saved, nullptr);
    // The attribute is read as a signed int; 0x80ff0000 reads back as -2130771968, and the cast to
    // uint32 restores 0x80ff0000.
    EXPECT_EQ ((juce::uint32)saved->getIntAttribute ("value"), 0x80ff0000u);

    // Selectors are told apart by name only: the background's key works, an unknown one does not.
    broadcasts.colours.clear();
    // Selectors that belong to no box, told apart only by name: "backgroundColour" sets the
    // background, index 6, while "bgColour" and the empty name change nothing; the pump inside the
    // loop delivers each change before the selector is destroyed.
    for (const char* name : {"bgColour", "backgroundColour", ""})
    {
        juce::ColourSelector other;
        other.setName (name);
        other.addChangeListener (menu);
        other.setCurrentColour (juce::Colour (0xff0a0b0c));
        OnScreen::pump (100);
    }
    EXPECT_EQ (config().bgColour.getARGB(), 0xff0a0b0cu);
    EXPECT_EQ (broadcasts.colours, std::vector<int> ({6}));
}

TEST_F (Menu, HelpMenuListsTheDocumentsOfTheDocsFolder)
{
    const auto docs = config().settings.docsFolder;
    ASSERT_TRUE (docs.isDirectory());
    // Creates any missing parent folders, so documents can sit in sub-folders of any depth.
    auto make = [&docs] (const char* relative)
    {
        auto f = docs.getChildFile (relative);
        EXPECT_TRUE (f.getParentDirectory().createDirectory());
        EXPECT_TRUE (f.replaceWithText ("document"));
        return f;
    };
    // Keys are the menu labels: the file name without its last extension, minus the 15-character
    // name prefix, so each keeps the space after the prefix, and "X.tar.mp4" becomes " X.tar".
    const std::map<std::string, juce::File> kept = {
        {" Manual", make ("Vantrel Melvane Manual.pdf")},
        {" Tutorial", make ("sub/Vantrel Melvane Tutorial.mp4")},
        {" Intro", make ("sub/deeper/Vantrel Melvane Intro.html")},
        {" Clip", make ("Vantrel Melvane Clip.avi")},
        {" X.tar", make ("Vantrel Melvane X.tar.mp4")},
        {" ", make ("Vantrel Melvane .pdf")},
        // The extension in any letter case.
        {" Guide", make ("Vantrel Melvane Guide.PDF")},
        {" Movie", make ("sub/Vantrel Melvane Movie.MP4")},
        {" Page", make ("Vantrel Melvane Page.Html")},
        {" Film", make ("sub/deeper/Vantrel Melvane Film.aVi")},
    };
    // Skipped: a prefix with no space, a prefix in other letter case, other extensions or none,
    // ".htm", a listed extension that is not the last one, names without the prefix, and a dashed
    // prefix.
    for (const char* skipped :
         {"Vantrel MelvaneNotes.pdf", "vantrel melvane Lower.pdf", "VANTREL MELVANE Upper.PDF",
          "Vantrel Melvane Readme.txt", "Vantrel Melvane Page.htm", "Vantrel Melvane NoExtension",
          "Vantrel Melvane Clip.PDF.txt", "Other.pdf", "Other.PDF", "sub/Vantrel-Melvane Dash.mp4"})
        make (skipped);
    // A folder named like a document is not listed either.
    ASSERT_TRUE (docs.getChildFile ("Vantrel Melvane Folder.pdf").createDirectory());

    const auto lines = describe (menu->getMenuForIndex (2, "?"));
    const auto& listed = menu->getDocuments();
    ASSERT_EQ (listed.size(), (int)kept.size());
    // The "?" menu holds one line per document, then a separator and About.
    ASSERT_EQ (lines.size(), kept.size() + 2);
    std::map<std::string, juce::File> found;
    for (int i = 0; i < listed.size(); ++i)
    {
        // Document ids start at 100 in listing order; the listing order itself is not checked,
        // only the set of labels.
        const auto label = listed[i].getFileNameWithoutExtension().substring (15).toStdString();
        EXPECT_EQ (lines[(size_t)i], std::to_string (100 + i) + " " + label);
        found[label] = listed[i];
    }
    EXPECT_EQ (found, kept);
    EXPECT_EQ (lines[kept.size()], "---");
    EXPECT_EQ (lines.back(), "1 About");

    // Choosing an item opens that very document; a deleted one, or an id past the list, nothing.
    const int tutorial = listed.indexOf (kept.at (" Tutorial"));
    run (PellmixMenu::helpMenu, 100 + tutorial);
    EXPECT_EQ (opened, std::vector<juce::File> ({kept.at (" Tutorial")}));
    const int manual = listed.indexOf (kept.at (" Manual"));
    // Deleted after the menu was built, so the file is missing when chosen and nothing is opened;
    // an id one past the list opens nothing either.
    ASSERT_TRUE (kept.at (" Manual").deleteFile());
    run (PellmixMenu::helpMenu, 100 + manual);
    run (PellmixMenu::helpMenu, 100 + listed.size());
    EXPECT_EQ (opened.size(), 1u);

    // Without the folder: "About" alone.
    ASSERT_TRUE (docs.deleteRecursively());
    EXPECT_EQ (describe (menu->getMenuForIndex (2, "?")), std::vector<std::string> ({"1 About"}));
    EXPECT_TRUE (menu->getDocuments().isEmpty());
    run (PellmixMenu::helpMenu, 100 + tutorial);
    EXPECT_EQ (opened.size(), 1u);
}

// A pipe or a link to a device named as a document is neither listed nor opened: the viewer
// would wait on it for good.
TEST_F (Menu, HelpMenuListsAndOpensOnlyRegularFiles)
{
    const auto docs = config().settings.docsFolder;
    const auto manual = docs.getChildFile ("Vantrel Melvane Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("document"));
    // Names that pass the name and extension rules but point to a pipe and to a link to a device.
    for (const auto& [name, kind] :
         {std::pair{"Vantrel Melvane Pipe.pdf", "fifo"}, std::pair{"Vantrel Melvane Zero.mp4", "zero-link"}})
        ASSERT_TRUE (
            pellmix_test::makeHostilePath (docs.getChildFile (name).getFullPathName().toStdString(), kind));

    // Building the "?" menu is what fills getDocuments.
    menu->getMenuForIndex (PellmixMenu::helpMenu, "?");
    EXPECT_EQ (menu->getDocuments(), juce::Array<juce::File> ({manual}));

    // Made a pipe after the menu was built: not opened either.
    ASSERT_TRUE (manual.deleteFile());
    ASSERT_TRUE (pellmix_test::makeHostilePath (manual.getFullPathName().toStdString(), "fifo"));
    run (PellmixMenu::helpMenu, PellmixMenu::firstDocumentId);
    EXPECT_TRUE (opened.empty());
}

// A file refused as a whole gets the menu's box, with the reason; the file stays as it was.
TEST_F (Menu, OpenProjectNamesWhyAFileIsRefused)
{
    // 200000 opening tags and nothing else, so the refusal has to come from the nesting depth.
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<IRs>";
    ASSERT_TRUE (file ("nested.vmp").replaceWithText (nested));
    ASSERT_TRUE (file ("other.vmp").replaceWithText ("<Playlist><Entry/></Playlist>"));
    // Each hostile kind is made under the name "<kind>.vmp", matching the file names used in the
    // cases.
    for (const char* kind : pellmix_test::hostileKinds)
        ASSERT_TRUE (pellmix_test::makeHostilePath (
            file (std::string (kind) + ".vmp").getFullPathName().toStdString(), kind));
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"nested.vmp", "It is nested too deeply. "},
        {"fifo.vmp", "It is not a regular file. "},
        {"folder.vmp", "It is not a regular file. "},
        {"zero-link.vmp", "It is not a regular file. "},
        {"sparse-2GiB.vmp", "It is too large. "},
        {"missing.vmp", "It does not exist. "},
        {"other.vmp", ""},
    };

    juce::String description;
    ModalCloser closer ([&description] (juce::Component& modal) { description = modal.getDescription(); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        description.clear();
        chooser.answer = {file (c.name)};
        run (PellmixMenu::fileMenu, PellmixMenu::openProjectId);
        // Every refusal uses one box with the same frame; the reason sentence is empty for a
        // well-formed file that is not a project.
        EXPECT_EQ (description, "Open project. This file could not be read as a Melvane project:\n" +
                                    file (c.name).getFullPathName() + "\n\n" + c.reason +
                                    "The project was not changed.");
    }
    // The refused files are still what they were: the nested text at full length and each hostile
    // path of its own kind.
    EXPECT_EQ (file ("nested.vmp").loadFileAsString().length(), (int)nested.size());
    for (const char* kind : pellmix_test::hostileKinds)
        EXPECT_TRUE (pellmix_test::isHostilePath (
            file (std::string (kind) + ".vmp").getFullPathName().toStdString(), kind))
            << kind;
}

TEST_F (Menu, DocumentsGoToTheDesktopOpenerAndAreNeverRun)
{
    // An executable document that would leave a mark if it were run, and an opener of our own
    // first in PATH that writes down what it was given.
    const auto marker = file ("document-was-run");
    const auto record = file ("opener-arguments");
    const auto document = config().settings.docsFolder.getChildFile ("Vantrel Melvane Run.html");
    // The line separator is forced to "\n" so the "#!" line works when the script is run.
    ASSERT_TRUE (document.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false,
                                           false, "\n"));
    ASSERT_TRUE (document.setExecutePermission (true));
    // The document does leave its mark when run (a copy of it, run here).
    const auto copy = file ("copy.html");
    // Running a copy proves the script leaves the marker, so a missing marker later means the
    // document itself was never run.
    ASSERT_TRUE (document.copyFileTo (copy) && copy.setExecutePermission (true));
    ASSERT_EQ (pellmix_test::run ({copy.getFullPathName().toStdString()}).exitCode, 0);
    ASSERT_TRUE (marker.deleteFile());
    const auto bin = file ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText (
        "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    pellmix_test::ScopedEnv path ("PATH", bin.getFullPathName().toStdString() + ":" + std::getenv ("PATH"));

    // An empty function puts the desktop's opener back in place of the recording one.
    menu->setDocumentOpener ({}); // the desktop's opener
    // Id 100 is the first document; its label is " Run", hence the two spaces after the id.
    ASSERT_EQ (describe (menu->getMenuForIndex (2, "?")).front(), "100  Run");
    run (PellmixMenu::helpMenu, 100);
    // Waits up to 100 pumps of 50 ms for the opener to write its record.
    for (int i = 0; i < 100 && !record.existsAsFile(); ++i)
        OnScreen::pump (50);
    EXPECT_EQ (record.loadFileAsString(), document.getFullPathName() + "|");
    // Gives the document time to run if it were going to, before the marker is checked.
    OnScreen::pump (300);
    EXPECT_FALSE (marker.exists()) << "the document was run";

    // No opener on the path: reported as not opened, and still nothing run.
    pellmix_test::ScopedEnv empty ("PATH", file ("empty").getFullPathName().toStdString());
    EXPECT_FALSE (openWithDesktop (document));
    EXPECT_FALSE (marker.exists());
}

TEST_F (Menu, QuitStopsTheApplicationLoop)
{
    // The stop flag must start cleared, so the check after Quit shows it was that command which
    // set it.
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    menu->menuItemSelected (PellmixMenu::quitId, PellmixMenu::fileMenu);
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
