// One IR block with the real engine: drops, the pop-up menu, the buttons, the knobs, the three
// looks and the tooltip, all through the window's peer.
#include "BinaryData.h"
#include "ui/PellmixPictures.h"
#include "IrPanelTestSupport.h"
#include "ir/HostileAudioFiles.h"

using namespace irpanel_test;

namespace
{
// The exact text the Info box must show when a dropped file has the wrong extension. DropTable
// compares it whole, so any change to the block's wording has to be made here too.
const juce::String infoText = "The IR must be either in vir, aiff or wav format.";

// Compares all three images of an image button with the expected pictures, pixel for pixel. A
// single differing pixel in any of the three fails the check.
void expectImages (const juce::ImageButton& b, const juce::Image& normal, const juce::Image& over,
                   const juce::Image& down)
{
    auto& button = const_cast<juce::ImageButton&> (b);
    EXPECT_EQ (ui_test::differingPixels (button.getNormalImage(), normal), 0);
    EXPECT_EQ (ui_test::differingPixels (button.getOverImage(), over), 0);
    EXPECT_EQ (ui_test::differingPixels (button.getDownImage(), down), 0);
}

} // namespace

// --- Drops --------------------------------------------------------------------------------------

TEST_F (IrPanelTest, DropTable)
{
    // The file each drop case starts from. It is dropped again before every case, so a refused
    // drop can be seen leaving it in place.
    const auto first = someIr ("first.wav", 1.0);
    // This file has 2600 samples and a different decay from the first, so its band differs, and
    // the band0 comparison can tell the two apart.
    const auto otherWav = someIr ("other.wav", 1.4, 2600);
    // These accepted files cover several formats and sample rates: aiff at 48 kHz, aif at 44.1
    // kHz, vir, and a wav with an upper-case extension.
    const auto aiff = writeAudio (file ("take.aiff"), engine_test::decayingIr (2500, 48000.0, 1.3), 48000.0);
    const auto aif = writeAudio (file ("take.aif"), engine_test::decayingIr (2200, 44100.0, 0.8), 44100.0);
    const auto vir = writeVir (file ("take.vir"), engine_test::decayingIr (1792, 96000.0, 0.7));
    const auto upper = wav ("LOUD.WAV", engine_test::decayingIr (2100, 96000.0, 1.9));
    // These refused inputs are a text file with the wrong extension, garbage behind a RIFF header,
    // a zero-length file and a folder named like a wav. The gone file is never created.
    const auto text = file ("notes.txt");
    text.replaceWithText ("not an impulse");
    const auto broken = file ("broken.wav");
    broken.replaceWithText ("RIFF....WAVEfmt definitely not audio");
    const auto empty = file ("zero.wav");
    empty.create();
    const auto folder = file ("folder.wav");
    folder.createDirectory();
    const auto gone = file ("gone.wav");

    // taken means the record's path becomes the first dropped file. box names the alert the drop
    // must add, "info" or "unreadable", or null for none.
    struct Case
    {
        std::string name;
        juce::StringArray files;
        bool taken;
        const char* box; // "info", "unreadable" or none
    };
    // Only the first file of a drop is judged. A text file before a wav is refused even though the
    // second file would be accepted, and a text file after an aiff is ignored.
    std::vector<Case> cases = {
        {"wav", {otherWav.getFullPathName()}, true, nullptr},
        {"aiff", {aiff.getFullPathName()}, true, nullptr},
        {"aif", {aif.getFullPathName()}, true, nullptr},
        {"vir", {vir.getFullPathName()}, true, nullptr},
        {"upper-case extension", {upper.getFullPathName()}, true, nullptr},
        {"only the first file counts", {aiff.getFullPathName(), text.getFullPathName()}, true, nullptr},
        {"text file", {text.getFullPathName()}, false, "info"},
        {"text file before a wav", {text.getFullPathName(), otherWav.getFullPathName()}, false, "info"},
        {"unreadable wav", {broken.getFullPathName()}, false, "unreadable"},
        {"zero-length wav", {empty.getFullPathName()}, false, "unreadable"},
        {"folder named like a wav", {folder.getFullPathName()}, false, "unreadable"},
        {"file gone before the read", {gone.getFullPathName()}, false, "unreadable"},
    };
    // Pipes, lying headers and chunks of gigabytes: refused at once like any unreadable file.
    pellmix_test::TempDir hostile ("irblock-hostile");
    // Each hostile file listed in the temporary folder becomes a case of its own. Every one is
    // expected to be refused with the "could not be read" box.
    for (const auto& h : hostile_audio::make (hostile, false))
        cases.push_back ({h.name, {juce::String (hostile.child (h.name))}, false, "unreadable"});
    // Creates a named pipe with a .vir extension, so it passes the extension check and has to be
    // refused by the read itself. The assertion stops the test if the pipe cannot be made.
    ASSERT_EQ (::mkfifo (hostile.child ("fifo.vir").c_str(), 0644), 0);
    cases.push_back ({"fifo.vir", {juce::String (hostile.child ("fifo.vir"))}, false, "unreadable"});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restores the starting state before each case: the first file is dropped and ticked in.
        // The assertion guards that state, so a failure in one case cannot carry into the next.
        drop (0, first);
        tick (0);
        ASSERT_EQ (record (0).path, first);
        // Counting the boxes beforehand lets each case check only the box its own drop adds.
        const auto boxesBefore = alerts.boxes.size();

        drop (0, c.files);
        pump (50); // an asynchronous box
        // On refusal the slot must keep the first file. For example, a text drop still leaves
        // first.wav in the record and in the engine's band.
        const juce::File expected = c.taken ? juce::File (c.files[0]) : first;
        EXPECT_EQ (record (0).path, expected);
        // This holds in every case: a refused drop never empties a slot that already holds an IR.
        EXPECT_TRUE (engine().isLoaded (0));
        EXPECT_EQ (band0 (engine(), 0), shapedBand0 (expected, record (0)))
            << "the slot holds the expected file";

        // A drop with no expected box must leave the box count unchanged.
        if (c.box == nullptr)
        {
            EXPECT_EQ (alerts.boxes.size(), boxesBefore);
        }
        else
        {
            // A refused drop adds exactly one box, never two.
            ASSERT_EQ (alerts.boxes.size(), boxesBefore + 1);
            // Title and icon agree: a wrong extension is told as information, a file that could
            // not be read as a warning.
            const auto& box = alerts.boxes.back();
            // A wrong extension is told as information, with the fixed text above.
            if (juce::String (c.box) == "info")
            {
                EXPECT_EQ (box.title, "Info");
                EXPECT_EQ (box.message, infoText);
                EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
            }
            else
            {
                // An unreadable file is told as a warning whose message names the dropped path.
                EXPECT_EQ (box.title, "Load IR");
                EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
                EXPECT_TRUE (box.message.contains ("could not be read")) << box.message;
                EXPECT_TRUE (box.message.contains (c.files[0])) << box.message;
            }
        }
        // The look changes only on a tick. The label then shows the file name without its
        // extension, for example "other" for other.wav.
        tick (0);
        EXPECT_EQ (block (0).getLook(), PellmixIrBlock::Look::loaded);
        EXPECT_EQ (block (0).getIrLabel().getText(), expected.getFileNameWithoutExtension());
    }
}

// A file of 4000 samples dropped into an empty slot still gets a length of 2048. The slot is
// active because nothing mutes or solos it.
TEST_F (IrPanelTest, DropIntoAnEmptySlotWindowsAtTheFullLength)
{
    const auto f = someIr ("fresh.wav", 1.0, 4000);
    drop (2, f, {200, 150});
    const auto r = record (2);
    EXPECT_EQ (r.length, 2048);
    EXPECT_EQ (band0 (engine(), 2), shapedBand0 (f, r));
    EXPECT_TRUE (engine().getSlot (2).active.load());
}

// The record's path stays empty and the engine slot stays unloaded. A single box tells of the
// failure.
TEST_F (IrPanelTest, UnreadableFileIntoAnEmptySlotLeavesItEmpty)
{
    const auto broken = file ("broken.aiff");
    broken.replaceWithText ("FORM nonsense");
    drop (3, broken);
    pump (50);
    EXPECT_EQ (record (3).path, juce::File());
    EXPECT_FALSE (engine().isLoaded (3));
    ASSERT_EQ (alerts.boxes.size(), 1u);
    // The tick is needed before the look is checked, since the block changes its look only on a
    // tick.
    tick (3);
    EXPECT_EQ (block (3).getLook(), PellmixIrBlock::Look::empty);
}

// --- Pop-up menu --------------------------------------------------------------------------------

TEST_F (IrPanelTest, MenuLoadsAFileThroughTheChooser)
{
    // The tick lets the block take its empty look before the menu click.
    tick (1);
    const auto f = someIr ("chosen.wav");
    // The stub answers the file chooser with f instead of showing a real dialog.
    ui_test::ChooserStub chooser;
    chooser.answer = {f};
    // Answers the pop-up with item 1. The chooser request below shows this item is "Load Impulse
    // file".
    MenuAnswer answer (1);
    screen->click (at (1, {12, 100}));
    pump (50);

    EXPECT_TRUE (answer.answered);
    EXPECT_EQ (answer.itemTexts, juce::StringArray ({"Load Impulse file", "Capture Impulse"}));
    ASSERT_EQ (chooser.requests.size(), 1u);
    // The chooser's title, start folder and pattern are checked in one string. The start folder is
    // the impulses folder from the settings.
    EXPECT_EQ (ui_test::describe (chooser.requests[0]),
               "open 'Select the folder' in " +
                   config->settings.impulsesFolder.getFullPathName().toStdString() + " *.wav;*.aif;*.vir");
    EXPECT_EQ (record (1).path, f);
    EXPECT_EQ (band0 (engine(), 1), shapedBand0 (f, record (1)));
}

// The menu also opens on a loaded block and with the right button. Neither a cancelled chooser nor
// a dismissed menu touches the record.
TEST_F (IrPanelTest, MenuOnALoadedBlockWithAnyButtonAndCancelledChoices)
{
    const auto f = someIr ("kept.wav");
    loadInto (4, f);
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    {
        SCOPED_TRACE ("chooser cancelled");
        ui_test::ChooserStub chooser; // no answer: cancelled
        MenuAnswer answer (1);
        // The right click is sent as separate move, down and up events, so the modifier travels
        // with the press.
        screen->move (at (4, {12, 100}));
        screen->down (at (4, {12, 100}), rightButton);
        screen->up (at (4, {12, 100}));
        pump (50);
        EXPECT_TRUE (answer.answered);
        EXPECT_EQ (chooser.requests.size(), 1u);
        EXPECT_EQ (record (4).path, f);
    }
    {
        SCOPED_TRACE ("menu dismissed");
        ui_test::ChooserStub chooser;
        chooser.answer = {someIr ("never.wav")};
        // Answer 0 dismisses the menu.
        MenuAnswer answer (0);
        screen->click (at (4, {12, 100}));
        pump (50);
        EXPECT_TRUE (answer.answered);
        // A dismissed menu opens no chooser. It also starts no capture, which the capture state
        // still being idle shows.
        EXPECT_TRUE (chooser.requests.empty());
        EXPECT_EQ (record (4).path, f);
        EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
    }
    {
        // A click on the caption label, a child of the block, must not open the block's menu. The
        // 100 ms pump leaves time for a late menu.
        SCOPED_TRACE ("a click on a child opens no menu");
        MenuAnswer answer (0);
        click (block (4).getIrLabel());
        pump (100);
        EXPECT_FALSE (answer.answered);
    }
}

// --- Buttons ------------------------------------------------------------------------------------

TEST_F (IrPanelTest, MuteAndSoloWriteTheRecordRecolourTheButtonAndReblend)
{
    loadInto (0, someIr ("zero.wav", 1.0));
    loadInto (1, someIr ("one.wav", 1.7));
    // The slot references are held across all steps, so each step reads the slots' current active
    // flags.
    auto& s0 = engine().getSlot (0);
    auto& s1 = engine().getSlot (1);

    // active0 and active1 are the expected active flags of slots 0 and 1 after the click.
    struct Step
    {
        const char* name;
        int slot;
        bool mute; // else solo
        bool recordValue;
        bool active0, active1;
    };
    // Traced: after "mute 0" only slot 1 sounds. "solo 0" then makes slot 0 sound while it is
    // still muted, so solo outranks mute. "unsolo 1" silences slot 1, because slot 0 is still
    // soloed. "unsolo 0" lets both sound again.
    const Step steps[] = {
        {"mute 0", 0, true, true, false, true},     {"solo 1", 1, false, true, false, true},
        {"solo 0", 0, false, true, true, true},     {"unmute 0", 0, true, false, true, true},
        {"unsolo 1", 1, false, false, true, false}, {"unsolo 0", 0, false, false, true, true},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        // The sum's time stamp is read first, then 2 ms pass, so a re-blend caused by the click
        // shows as a later time.
        const auto sumTime = engine().getSum().changedTime;
        juce::Thread::sleep (2);
        click (s.mute ? block (s.slot).getMuteButton() : block (s.slot).getSoloButton());
        const auto r = record (s.slot);
        EXPECT_EQ (s.mute ? r.mute : r.solo, s.recordValue);
        EXPECT_EQ (s0.active.load(), s.active0);
        EXPECT_EQ (s1.active.load(), s.active1);
        EXPECT_GT (engine().getSum().changedTime, sumTime) << "re-blended";
        // For mute and solo the over image equals the normal one. Only the pressed image differs.
        if (s.mute)
            expectImages (block (s.slot).getMuteButton(),
                          s.recordValue ? PELLMIX_PICTURE (mute_on_png) : PELLMIX_PICTURE (mute_off_png),
                          s.recordValue ? PELLMIX_PICTURE (mute_on_png) : PELLMIX_PICTURE (mute_off_png),
                          s.recordValue ? PELLMIX_PICTURE (mute_on_pressed_png)
                                        : PELLMIX_PICTURE (mute_off_pressed_png));
        else
            expectImages (block (s.slot).getSoloButton(),
                          s.recordValue ? PELLMIX_PICTURE (solo_on_png) : PELLMIX_PICTURE (solo_off_png),
                          s.recordValue ? PELLMIX_PICTURE (solo_on_png) : PELLMIX_PICTURE (solo_off_png),
                          s.recordValue ? PELLMIX_PICTURE (solo_on_pressed_png)
                                        : PELLMIX_PICTURE (solo_off_pressed_png));
    }
}

TEST_F (IrPanelTest, InvertReadsTheFileAgain)
{
    // f names a path, and shapedBand0 reads that path. Once the file is rewritten, matching the
    // band proves the invert click read the new samples.
    const auto f = someIr ("changing.wav", 1.0);
    loadInto (0, f);
    // The file changes on disk; only the invert button reads it again.
    wav ("changing.wav", engine_test::decayingIr (2800, 96000.0, 2.3));

    click (block (0).getInvertButton());
    EXPECT_TRUE (record (0).invert);
    EXPECT_EQ (band0 (engine(), 0), shapedBand0 (f, record (0)));
    // Unlike mute and solo, the invert button has a distinct over image in each state.
    expectImages (block (0).getInvertButton(), PELLMIX_PICTURE (invert_inverted_png),
                  PELLMIX_PICTURE (invert_inverted_over_png), PELLMIX_PICTURE (invert_inverted_pressed_png));

    click (block (0).getInvertButton());
    EXPECT_FALSE (record (0).invert);
    EXPECT_EQ (band0 (engine(), 0), shapedBand0 (f, record (0)));
    expectImages (block (0).getInvertButton(), PELLMIX_PICTURE (invert_normal_png),
                  PELLMIX_PICTURE (invert_normal_over_png), PELLMIX_PICTURE (invert_normal_pressed_png));
}

// Removing a slot clears only the path. Gain, offset, length, phase, the switches and the plot
// mode stay in the record.
TEST_F (IrPanelTest, RemoveEmptiesThePathAndKeepsEverythingElse)
{
    loadInto (6, someIr ("six.wav"));
    // One wheel notch over the gain knob adds 1 dB, and one over the offset knob adds 1. The two
    // asserts below confirm both values before the removal.
    screen->wheel (at (6, {287, 60}), 1.0f);  // gain +1 dB
    screen->wheel (at (6, {160, 160}), 1.0f); // offset +1
    click (block (6).getMuteButton());
    click (block (6).getSoloButton());
    click (block (6).getInvertButton());
    // This click selects plot mode 2, which the removal must keep.
    click (block (6).getPhasePlotButton());
    const auto before = record (6);
    ASSERT_EQ (before.gain, 1.0f);
    ASSERT_EQ (before.offset, 1);

    click (block (6).getRemoveButton());
    const auto after = record (6);
    EXPECT_EQ (after.path, juce::File());
    EXPECT_EQ (after.gain, before.gain);
    EXPECT_EQ (after.offset, before.offset);
    EXPECT_EQ (after.length, before.length);
    EXPECT_EQ (after.phase, before.phase);
    EXPECT_TRUE (after.mute && after.solo && after.invert);
    EXPECT_FALSE (engine().isLoaded (6));
    EXPECT_FALSE (engine().getSlot (6).active.load());
    // After removal every curve is all zeros.
    for (const auto* curve :
         {&block (6).getTimeCurve(), &block (6).getMagnitudeCurve(), &block (6).getPhaseCurve()})
        for (float v : *curve)
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (block (6).getPlotMode(), 2);
    // Only slot 6 was loaded, so the blend's 2048 band values are all zero.
    EXPECT_EQ (sumBand0 (engine()), std::vector<float> (2048, 0.0f)) << "nothing left to blend";
    tick (6);
    EXPECT_EQ (block (6).getLook(), PellmixIrBlock::Look::empty);
}

// Mode 0 is the time plot, 1 frequency and 2 phase. Phase is chosen again after time, so a
// selector can be taken back.
TEST_F (IrPanelTest, PlotSelectorsChooseTheCurve)
{
    loadInto (0, someIr ("plots.wav"));
    auto& b = block (0);
    struct Case
    {
        juce::ImageButton* button;
        int mode;
    };
    const Case cases[] = {{&b.getFrequencyPlotButton(), 1},
                          {&b.getPhasePlotButton(), 2},
                          {&b.getTimePlotButton(), 0},
                          {&b.getPhasePlotButton(), 2}};
    // These image arrays are indexed by mode. Exactly one selector shows its on picture, with the
    // same image for normal, over and down.
    const juce::Image on[] = {PELLMIX_PICTURE (plot_time_on_png), PELLMIX_PICTURE (plot_frequency_on_png),
                              PELLMIX_PICTURE (plot_phase_on_png)};
    const juce::Image off[] = {PELLMIX_PICTURE (plot_time_off_png), PELLMIX_PICTURE (plot_frequency_off_png),
                               PELLMIX_PICTURE (plot_phase_off_png)};
    juce::ImageButton* buttons[] = {&b.getTimePlotButton(), &b.getFrequencyPlotButton(),
                                    &b.getPhasePlotButton()};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        click (*c.button);
        EXPECT_EQ (b.getPlotMode(), c.mode);
        for (int k = 0; k < 3; ++k)
        {
            const auto& expected = k == c.mode ? on[k] : off[k];
            expectImages (*buttons[k], expected, expected, expected);
        }
    }
}

// --- Knobs --------------------------------------------------------------------------------------

TEST_F (IrPanelTest, EachKnobWritesAllFourValuesThenReblends)
{
    // The file has 6000 samples, longer than the 2048 window, so each knob notch changes the
    // shaped band.
    const auto f = someIr ("knobs.wav", 1.0, 6000);
    loadInto (0, f);
    auto& b = block (0);
    struct Case
    {
        const char* name;
        PellmixSlider* knob;
        // Points on the knob itself are used, because a wheel over the value box would not turn
        // the knob.
        juce::Point<int> where; // in the block: the knob itself, not its value box
        float notch;
    };
    const Case cases[] = {
        {"gain up", &b.getGainSlider(), {287, 60}, 1.0f},
        {"offset up", &b.getOffsetSlider(), {160, 160}, 1.0f},
        {"length down", &b.getLengthSlider(), {70, 160}, -1.0f},
        {"phase up", &b.getPhaseSlider(), {250, 160}, 1.0f},
        {"gain down", &b.getGainSlider(), {287, 60}, -1.0f},
        {"offset down", &b.getOffsetSlider(), {160, 160}, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every notch must move its knob. After each move all four record values equal the four
        // knobs, not only the one turned.
        const auto before = c.knob->getValue();
        const auto sumTime = engine().getSum().changedTime;
        // The 2 ms sleep makes a re-blend show as a later time stamp.
        juce::Thread::sleep (2);
        screen->wheel (at (0, c.where), c.notch);
        EXPECT_NE (c.knob->getValue(), before);

        const auto r = record (0);
        EXPECT_EQ (r.gain, (float)b.getGainSlider().getValue());
        EXPECT_EQ (r.offset, (int)b.getOffsetSlider().getValue());
        EXPECT_EQ (r.length, (int)b.getLengthSlider().getValue());
        EXPECT_EQ (r.phase, (float)b.getPhaseSlider().getValue());
        EXPECT_EQ (band0 (engine(), 0), shapedBand0 (f, r)) << "the slot is shaped by the record";
        EXPECT_GT (engine().getSum().changedTime, sumTime) << "re-blended";
    }
    // Net result: gain +1 then -1 gives 0, offset +1 then -1 gives 0, one length notch down from
    // 2048 gives 2047, and one phase notch up gives 0.1.
    const auto r = record (0);
    EXPECT_EQ (r.length, 2047);
    EXPECT_EQ (r.offset, 0);
    EXPECT_EQ (r.gain, 0.0f);
    EXPECT_EQ (r.phase, 0.1f);
}

// The file is deleted after loading. The gain still reaches the record, but neither the slot's nor
// the sum's time stamp moves, so nothing was re-shaped or re-blended.
TEST_F (IrPanelTest, KnobWithoutAFileOnlyWritesTheRecord)
{
    const auto f = someIr ("vanishing.wav");
    loadInto (0, f);
    const auto slotTime = engine().getSlot (0).changedTime;
    const auto sumTime = engine().getSum().changedTime;
    f.deleteFile();
    juce::Thread::sleep (2);

    screen->wheel (at (0, {287, 60}), 1.0f);
    EXPECT_EQ (record (0).gain, 1.0f);
    EXPECT_EQ (engine().getSlot (0).changedTime, slotTime);
    EXPECT_EQ (engine().getSum().changedTime, sumTime);
}

// A block built alone, outside the panel, has no slot. Turning its knobs must leave every project
// record as set.
TEST (IrBlockWithoutSlot, KnobChangesWriteNothing)
{
    // Components need the display process running before they can be built.
    ASSERT_TRUE (ui_test::processDisplay().started());
    ui_test::ConfigEnvironment env;
    ASSERT_NE (env.config, nullptr);
    PellmixIrBlock lone;
    // Every record starts from known values, and the loop below checks that none of them moved.
    for (int i = 0; i < 8; ++i)
        env.config->project.setIrRecord (i, {}, false, false, 1792, 0, 0.0f, false, 0.0f);
    // Synchronous notification makes the block's listeners run before the check.
    lone.getGainSlider().setValue (5.0, juce::sendNotificationSync);
    lone.getPhaseSlider().setValue (50.0, juce::sendNotificationSync);
    ui_test::OnScreen::pump (100); // the length knob's own asynchronous change
    for (const auto& r : env.config->project.irRecords)
    {
        EXPECT_EQ (r.gain, 0.0f);
        EXPECT_EQ (r.length, 1792);
        EXPECT_EQ (r.phase, 0.0f);
    }
}

// --- Looks --------------------------------------------------------------------------------------

TEST_F (IrPanelTest, LooksShowTheirChildren)
{
    auto& b = block (0);
    // These children appear only in the loaded look. The capture key appears only in the empty
    // look, and the caption label in every look.
    const juce::Component* loadedOnly[] = {
        &b.getRemoveButton(),    &b.getInvertButton(), &b.getTimePlotButton(), &b.getFrequencyPlotButton(),
        &b.getPhasePlotButton(), &b.getSoloButton(),   &b.getMuteButton(),     &b.getGainSlider(),
        &b.getLengthSlider(),    &b.getOffsetSlider(), &b.getPhaseSlider(),    &b.getLengthLabel(),
        &b.getOffsetLabel(),     &b.getPhaseLabel()};
    auto expectLook = [&] (PellmixIrBlock::Look look, const juce::String& caption)
    {
        EXPECT_EQ (b.getLook(), look);
        EXPECT_EQ (b.getCaptureButton().isVisible(), look == PellmixIrBlock::Look::empty);
        for (auto* c : loadedOnly)
            EXPECT_EQ (c->isVisible(), look == PellmixIrBlock::Look::loaded) << c->getName();
        EXPECT_TRUE (b.getIrLabel().isVisible());
        EXPECT_EQ (b.getIrLabel().getText(), caption);
    };

    // Before the first tick only the caption line is shown.
    for (auto* c : loadedOnly)
        EXPECT_FALSE (c->isVisible());

    tick (0);
    expectLook (PellmixIrBlock::Look::empty, "No audio file selected");

    // Capture slot 0 with the window shown puts block 0 into the capturing look on its next tick.
    config->captureSlot = 0;
    config->captureState = PellmixCaptureHandOff::windowShown;
    tick (0);
    expectLook (PellmixIrBlock::Look::capturing, "Capturing ...");
    // Resetting to idle lets the hand-off sequence below start clean.
    config->captureState = PellmixCaptureHandOff::idle;

    // Block 0 asks while block 1's capture runs.
    auto& handOff = config->captureHandOff;
    // Block 1's run is going when block 0 asks, so block 0 waits.
    handOff.request (1);
    handOff.runStarted();
    handOff.request (0);
    tick (0);
    expectLook (PellmixIrBlock::Look::waiting, "Waiting ...");
    // Once block 1's run finishes and its window is closed, block 0 goes back to empty and the
    // state goes back to idle.
    handOff.runFinished();
    handOff.closeClicked (false);
    tick (0);
    expectLook (PellmixIrBlock::Look::empty, "No audio file selected");
    ASSERT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);

    // The caption is the file name without its extension, with spaces kept.
    loadInto (0, someIr ("Room Take 3.wav"));
    expectLook (PellmixIrBlock::Look::loaded, "Room Take 3");
}

TEST_F (IrPanelTest, CaptionLineIsDrawnWholeAndCoversNoControl)
{
    auto& b = block (0);
    loadInto (0, someIr ("Cab fly-by.wav")); // ascenders and descenders
    auto& caption = b.getIrLabel();
    // Ink is counted as pixels with alpha above 64. More than 8 inked rows means the name is
    // drawn, and empty first and last rows mean no glyph is clipped.
    const auto image = ui_test::snapshot (caption);
    auto inkInRow = [&image] (int y)
    {
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
        return n;
    };
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += inkInRow (y) > 0 ? 1 : 0;
    EXPECT_GT (rows, 8) << "the name is drawn";
    EXPECT_EQ (inkInRow (0), 0) << "cut off at the top";
    EXPECT_EQ (inkInRow (image.getHeight() - 1), 0) << "cut off at the bottom";
    // The label's vertical centre must sit at y 12.
    EXPECT_EQ (caption.getBounds().getCentreY(), 12) << "where the background leaves it room";

    // It lies over no other child, so it takes no click meant for one.
    for (auto* child : b.getChildren())
    {
        // A child counts as covered if its bounds meet the caption's bounds.
        const bool covered = child != &caption && child->getBounds().intersects (caption.getBounds());
        EXPECT_FALSE (covered) << child->getName();
    }
}

// The empty look shows nothing of the controls it does not have: where the loaded look has its
// knob sockets and the gain caption, the empty block shows its dark display, which holds the drop
// picture and the capture key whole; none of what it shows overlaps another.
TEST_F (IrPanelTest, EmptyLookShowsNoSocketsAndNothingOverlaps)
{
    // The empty look must already be whole before any tick.
    auto& b = block (0);
    // The first paint, before the block's timer has looked at the slot, already shows the empty
    // look whole.
    EXPECT_EQ (b.getLook(), PellmixIrBlock::Look::empty);
    EXPECT_TRUE (b.getCaptureButton().isVisible());
    tick (0);
    ASSERT_EQ (b.getLook(), PellmixIrBlock::Look::empty);
    const auto shot = ui_test::snapshot (b);
    // Returns the mean perceived brightness of the rectangle, from 0 for black to 1 for white.
    auto meanBrightness = [&shot] (juce::Rectangle<int> r)
    {
        double sum = 0.0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                sum += shot.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (r.getWidth() * r.getHeight());
    };
    const auto loaded = PELLMIX_PICTURE (ir_block_background_jpg);
    // For knob x 55, the socket area runs from (58,146) to (82,166).
    for (const int knobX : {55, 145, 235})
    {
        // The socket below the display, as the loaded look draws it on the light panel; the empty
        // look is dark there (its display, or the drop picture on it).
        const juce::Rectangle<int> socket (knobX + 3, 146, 24, 20);
        // The socket area must be dark, with mean brightness below 0.25. More than 9/10 of its
        // pixels, that is over 432 of 480, must differ from the loaded background.
        EXPECT_LT (meanBrightness (socket), 0.25) << socket.toString();
        EXPECT_GT (ui_test::differingPixels (shot.getClippedImage (socket), loaded.getClippedImage (socket)),
                   socket.getWidth() * socket.getHeight() * 9 / 10)
            << socket.toString();
    }
    // At least one pixel of the gain caption area must differ from the loaded background.
    const juce::Rectangle<int> gainCaption (272, 158, 28, 12);
    EXPECT_NE (
        ui_test::differingPixels (shot.getClippedImage (gainCaption), loaded.getClippedImage (gainCaption)),
        0);

    // What the empty look shows: the caption line, the drop picture, "OR" and the capture key.
    const juce::Rectangle<int> display (24, 20, 244, 148), drop (30, 25, 122, 136), orText (155, 70, 20, 16);
    // The capture key's area is the button's bounds cut to 82 by 82 about their centre.
    const auto key = b.getCaptureButton().getBounds().withSizeKeepingCentre (82, 82);
    // The three display items must lie wholly on the display, and no pair of the four shown items
    // may intersect.
    const juce::Rectangle<int> shown[] = {b.getIrLabel().getBounds(), drop, orText, key};
    for (const auto& r : {drop, orText, key})
        EXPECT_TRUE (display.contains (r)) << r.toString() << " lies whole on the display";
    for (size_t i = 0; i < std::size (shown); ++i)
        for (size_t j = i + 1; j < std::size (shown); ++j)
            EXPECT_FALSE (shown[i].intersects (shown[j]))
                << shown[i].toString() << " and " << shown[j].toString();
}

TEST_F (IrPanelTest, EmptyLookDrawsTheDropPictureAndLoadedLookTheCurveInTheIrColour)
{
    auto& b = block (0);
    tick (0);
    // The expected empty look is the empty background with the drop picture drawn at (30,25). The
    // drop area must match it exactly.
    auto expected = PELLMIX_PICTURE (ir_block_empty_background_jpg).createCopy();
    {
        juce::Graphics g (expected);
        g.drawImageAt (PELLMIX_PICTURE (ir_drop_png), 30, 25);
    }
    const auto shot = ui_test::snapshot (b);
    const juce::Rectangle<int> dropArea (30, 25, 122, 136);
    EXPECT_EQ (
        ui_test::differingPixels (shot.getClippedImage (dropArea), expected.getClippedImage (dropArea)), 0);

    // "OR" in grey right of the picture.
    int grey = 0;
    // "OR" counts as drawn when more than 20 pixels in this 30 by 20 area have red and green of
    // exactly 131.
    for (int y = 70; y < 90; ++y)
        for (int x = 155; x < 185; ++x)
            if (shot.getPixelAt (x, y).getRed() == 131 && shot.getPixelAt (x, y).getGreen() == 131)
                ++grey;
    EXPECT_GT (grey, 20);

    loadInto (0, someIr ("curve.wav"));
    // Setting the IR colour to magenta makes the curve's pixels easy to count.
    config->irColour = juce::Colour (0xffff00ff);
    config->notifyColourChanged (4);
    // The lines are anti-aliased: pixels that are mostly magenta.
    auto countMagenta = [] (const juce::Image& image)
    {
        int n = 0;
        // The count covers only the display area, x 26 to 250 and y 20 to 140.
        for (int y = 20; y < 141; ++y)
            for (int x = 26; x < 251; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getRed() > 120 && p.getBlue() > 120 && p.getGreen() < 60)
                    ++n;
            }
        return n;
    };
    // The loaded block shows more than 150 magenta pixels. The empty shot taken earlier shows
    // none.
    EXPECT_GT (countMagenta (ui_test::snapshot (b)), 150);
    EXPECT_EQ (countMagenta (shot), 0);
}

// Every curve stays inside its plot: on the display, above the row of plot selectors. A silent
// IR's magnitude lies at the analyser's floor, and a run at minus full scale is the time curve's
// lowest point.
TEST_F (IrPanelTest, EveryCurveStaysInsideItsPlot)
{
    // Magenta makes each curve's pixels countable. The plot holds x 24 to 251 and y 21 to 119.
    config->irColour = juce::Colour (0xffff00ff);
    const juce::Rectangle<int> plot (24, 21, 228, 99); // x 24 to 251, y 21 to 119
    // The first 300 samples are at -1 and the rest are silent.
    std::vector<float> negativeRun (3000, 0.0f);
    std::fill (negativeRun.begin(), negativeRun.begin() + 300, -1.0f);
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };
    const Case cases[] = {{"silent", std::vector<float> (3000, 0.0f)},
                          {"a run at minus full scale", negativeRun},
                          {"an ordinary IR", engine_test::decayingIr (3000, 96000.0, 1.0)}};
    auto& b = block (0);
    juce::ImageButton* modes[] = {&b.getTimePlotButton(), &b.getFrequencyPlotButton(),
                                  &b.getPhasePlotButton()};
    int n = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own file name.
        loadInto (0, wav ("inside" + std::to_string (n++) + ".wav", c.samples));
        for (int mode = 0; mode < 3; ++mode)
        {
            SCOPED_TRACE (std::string (c.name) + ", plot " + std::to_string (mode));
            click (*modes[mode]);
            const auto shot = ui_test::snapshot (b);
            int inside = 0, outside = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                {
                    // The lines are anti-aliased: pixels that are mostly magenta.
                    const auto p = shot.getPixelAt (x, y);
                    // Each mostly magenta pixel is counted as inside or outside the plot. Outside
                    // must stay at zero in every mode.
                    if (p.getRed() > 120 && p.getBlue() > 120 && p.getGreen() < 60)
                        ++(plot.contains (x, y) ? inside : outside);
                }
            EXPECT_GT (inside, 150);
            EXPECT_EQ (outside, 0);
        }
    }
}

TEST_F (IrPanelTest, TooltipCoversTheDropPicture)
{
    struct Case
    {
        juce::Point<int> p;
        bool shown;
    };
    // The tooltip area runs from x 26 to 121 and from y 26 to 135. Each case sits on that edge or
    // one pixel past it.
    const Case cases[] = {{{26, 26}, true},    {{121, 135}, true}, {{25, 26}, false},
                          {{122, 135}, false}, {{60, 136}, false}, {{60, 25}, false}};
    // The tooltip area is the same in the empty and the loaded look.
    for (bool loaded : {false, true})
    {
        if (loaded)
            loadInto (0, someIr ("tip.wav"));
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.p.toString());
            screen->move (at (0, c.p));
            EXPECT_EQ (block (0).getTooltip(), c.shown ? PellmixIrBlock::dropTooltip : "");
        }
    }
    // The children keep tooltips of their own.
    EXPECT_EQ (block (0).getMuteButton().getTooltip(), "Mute");
    EXPECT_EQ (block (0).getGainSlider().getTooltip(), "IR volume");
}

TEST_F (IrPanelTest, ValueBoxesHideAtTheNextTick)
{
    loadInto (0, someIr ("boxes.wav"));
    auto& knob = block (0).getOffsetSlider();
    // Hovering the offset knob shows its value box. Moving away and one tick then hide it.
    screen->move (at (0, {160, 160}));
    ASSERT_NE (knob.getValueBox(), nullptr);
    EXPECT_TRUE (knob.getValueBox()->isVisible());
    screen->move (at (0, {12, 100}));
    tick (0);
    EXPECT_FALSE (knob.getValueBox()->isVisible());
}
