// The capture request and hand-off of an IR block, with the configuration's capture fields set
// as the capture window and its worker set them.
#include "IrPanelTestSupport.h"
#include "capture/CaptureHandOffOrders.h"

using namespace irpanel_test;

namespace
{
using Look = PellmixIrBlock::Look;
}

TEST_F (IrPanelTest, CaptureButtonAndMenuAskForACaptureIntoTheirSlot)
{
    tick (2);
    ASSERT_TRUE (block (2).getCaptureButton().isVisible());
    config->lastCapturePath.set ("/left/over/from/an/earlier/session.vir");
    click (block (2).getCaptureButton());
    EXPECT_EQ (config->captureSlot.load(), 2);
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowShown);
    EXPECT_TRUE (config->lastCapturePath.isEmpty()) << "a new session starts without a path";
    tick (2);
    EXPECT_EQ (block (2).getLook(), Look::capturing);

    // A later request while the window shows and no capture runs: the last one wins. Block 2 no
    // longer asks, and the file its session's capture wrote goes to it.
    const auto captured = someIr ("captured-for-2.wav");
    config->lastCapturePath.set (captured.getFullPathName());
    loadInto (5, someIr ("loaded.wav"));
    MenuAnswer answer (2);
    screen->click (at (5, {12, 100}));
    pump (50);
    EXPECT_TRUE (answer.answered);
    EXPECT_EQ (config->captureSlot.load(), 5);
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowShown);
    EXPECT_TRUE (config->lastCapturePath.isEmpty()) << "block 5's session starts without a file";
    tick (2);
    EXPECT_EQ (block (2).getLook(), Look::loaded);
    EXPECT_EQ (record (2).path, captured);
    tick (5);
    EXPECT_EQ (block (5).getLook(), Look::loaded);
}

TEST_F (IrPanelTest, CaptureRequestNeedsADeviceWithInputs)
{
    tick (0);
    auto* manager = getSharedAudioDeviceManager();
    ASSERT_FALSE (manager->getCurrentAudioDevice()->getInputChannelNames().isEmpty());

    manager->closeAudioDevice();
    ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
    click (block (0).getCaptureButton());
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
    EXPECT_EQ (config->captureSlot.load(), -1);

    ASSERT_TRUE (reopenSharedDeviceForTests());
    click (block (0).getCaptureButton());
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowShown);
    EXPECT_EQ (config->captureSlot.load(), 0);
}

TEST (IrBlockCaptureWithoutInputs, RequestIsIgnored)
{
    ASSERT_TRUE (ui_test::processDisplay().started());
    JackConfigEnvironment env ({44100, 512, 0, 4, false});
    ASSERT_NE (env.config, nullptr) << env.jack.logText();
    ASSERT_TRUE (getSharedAudioDeviceManager()->getCurrentAudioDevice()->getInputChannelNames().isEmpty());
    PellmixIrPanel panel;
    OnScreen screen (panel);
    auto& b = panel.getBlock (4);
    b.timerCallback();
    auto& button = b.getCaptureButton();
    screen.click (panel.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ (env.config->captureState.load(), PellmixCaptureHandOff::idle);
    EXPECT_EQ (env.config->captureSlot.load(), -1);
    b.timerCallback();
    EXPECT_EQ (b.getLook(), PellmixIrBlock::Look::empty);
}

// Every look of the block of the capture slot when the capture window closes (state 2), with
// and without a captured file.
TEST_F (IrPanelTest, HandOffCompletesInEveryLook)
{
    const auto before = someIr ("before.wav", 1.0);
    const auto captured = writeVir (file ("captured.vir"), engine_test::decayingIr (1792, 96000.0, 1.6));
    const auto broken = file ("broken.vir");
    broken.replaceWithText ("not a vir file");

    struct Case
    {
        const char* name;
        bool slotLoaded;
        juce::File result; // the worker's path; empty when the capture gave nothing
        juce::File expectedPath;
        bool box;
    };
    const Case cases[] = {
        {"empty slot, file captured", false, captured, captured, false},
        {"empty slot, nothing captured", false, {}, {}, false},
        {"loaded slot, file captured", true, captured, captured, false},
        {"loaded slot, nothing captured", true, {}, before, false},
        {"loaded slot, unreadable capture", true, broken, before, true},
        {"empty slot, unreadable capture", false, broken, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tick (3);
        if (c.slotLoaded)
        {
            drop (3, before);
            ASSERT_EQ (record (3).path, before);
        }
        else if (block (3).getLook() == Look::loaded)
        {
            click (block (3).getRemoveButton());
        }
        tick (3);
        const auto boxes = alerts.boxes.size();

        // The request (the capture button only shows in the empty look).
        MenuAnswer answer (2);
        screen->click (at (3, {12, 100}));
        pump (50);
        ASSERT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowShown);
        tick (3);
        EXPECT_EQ (block (3).getLook(), c.slotLoaded ? Look::loaded : Look::capturing);

        // The worker's result, then the window closes.
        if (c.result != juce::File())
            config->lastCapturePath.set (c.result.getFullPathName());
        tick (3);
        EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowShown)
            << "nothing is taken while the window is open";
        config->captureState = PellmixCaptureHandOff::windowClosed;
        tick (3);
        pump (50);

        EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
        EXPECT_TRUE (config->lastCapturePath.isEmpty());
        EXPECT_EQ (record (3).path, c.expectedPath);
        EXPECT_EQ (block (3).getLook(), c.expectedPath == juce::File() ? Look::empty : Look::loaded);
        EXPECT_EQ (engine().isLoaded (3), c.expectedPath != juce::File());
        if (c.expectedPath != juce::File())
        {
            EXPECT_EQ (band0 (engine(), 3), shapedBand0 (c.expectedPath, record (3)));
        }
        EXPECT_EQ (alerts.boxes.size(), boxes + (c.box ? 1 : 0));
    }
}

TEST_F (IrPanelTest, StalePathNeverLandsInANewSession)
{
    tick (1);
    // A path left by a session whose window closed without any block taking it (for example
    // the slot changed in between).
    config->lastCapturePath.set (someIr ("stale.wav").getFullPathName());
    click (block (1).getCaptureButton());
    // The window closes without a new result.
    config->captureState = PellmixCaptureHandOff::windowClosed;
    tick (1);
    EXPECT_EQ (record (1).path, juce::File());
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
    EXPECT_FALSE (engine().isLoaded (1));
}

TEST_F (IrPanelTest, OnlyTheBlockOfTheCaptureSlotTakesTheResult)
{
    const auto captured = someIr ("mine.wav");
    config->captureSlot = 6;
    config->captureState = PellmixCaptureHandOff::windowClosed;
    config->lastCapturePath.set (captured.getFullPathName());
    for (int i = 0; i < 8; ++i)
        if (i != 6)
            tick (i);
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::windowClosed);
    EXPECT_EQ (config->lastCapturePath.get(), captured.getFullPathName());
    tick (6);
    EXPECT_EQ (record (6).path, captured);
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
    for (int i = 0; i < 8; ++i)
    {
        if (i != 6)
        {
            EXPECT_EQ (record (i).path, juce::File()) << i;
        }
    }
}

// Block A's capture window closes with A's new file and, before A's timer takes it, block B asks
// for a capture whose window then closes without one: A loads its file, B stays empty.
TEST_F (IrPanelTest, AClosedCaptureLandsInItsBlockWhateverIsAskedNext)
{
    const auto captured = someIr ("a-captured.wav");
    click (block (2).getCaptureButton());
    config->lastCapturePath.set (captured.getFullPathName()); // the worker of A's capture
    config->captureHandOff.closeClicked (false);
    click (block (5).getCaptureButton());
    config->captureHandOff.closeClicked (false); // B's window, no capture
    tick (5);
    tick (2);
    EXPECT_EQ (record (2).path, captured);
    EXPECT_TRUE (engine().isLoaded (2));
    EXPECT_EQ (record (5).path, juce::File());
    EXPECT_FALSE (engine().isLoaded (5));
    EXPECT_EQ (config->captureState.load(), PellmixCaptureHandOff::idle);
}

// The orders of the hand-off's table with the real blocks 2 (A) and 6 (B): each asks from its
// pop-up menu, the capture window's calls are made as the window makes them (a run starts only
// when the hand-off takes it; the close tells whether the run still goes on), the worker's files
// are real IR files, and the blocks' timers run at the table's ticks only. After each tick the
// blocks show what the table says, and in the end each has loaded its own file.
TEST_F (IrPanelTest, EachBlockShowsItsOwnRequestInTheOrdersOfTheHandOff)
{
    using namespace capture_hand_off_orders;
    constexpr int a = 2, b = 6;
    const juce::File runs[] = {someIr ("run-1.wav"), someIr ("run-2.wav", 0.5)};
    // The file a block holds in the end: the last of the table's ("/run-1.vir" names runs[0]).
    const auto runFile = [&] (const juce::String& names)
    {
        const auto last = names.fromLastOccurrenceOf ("-", false, false);
        return last.isEmpty() ? juce::File() : runs[last.getIntValue() - 1];
    };
    auto& handOff = config->captureHandOff;
    for (int slot : {a, b})
        block (slot).stopTimer();
    const auto shows = [&] (int slot) -> juce::String
    {
        const auto text = block (slot).getIrLabel().getText();
        if (block (slot).getLook() == Look::loaded)
            return "loaded " + text;
        return text == "Capturing ..."            ? "capturing"
               : text == "Waiting ..."            ? "waiting"
               : text == "No audio file selected" ? "empty"
                                                  : text;
    };

    for (const auto& c : orders())
        for (const bool aFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (c.name) + (aFirst ? ", A's timer first" : ", B's timer first"));
            for (int slot : {a, b})
            {
                if (block (slot).getLook() == Look::loaded)
                    click (block (slot).getRemoveButton());
                tick (slot);
            }
            ASSERT_EQ (handOff.getState(), PellmixCaptureHandOff::idle);
            int written = 0;
            bool runActive = false; // the window's run, as the window knows it
            juce::Time lastTick;
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                const auto& step = c.steps[i];
                if (step.kind == aAsks || step.kind == bAsks)
                {
                    MenuAnswer answer (2); // "Capture Impulse"
                    screen->click (at (step.kind == aAsks ? a : b, {12, 100}));
                    pump (50);
                    ASSERT_TRUE (answer.answered);
                }
                else if (step.kind == starts)
                {
                    runActive = handOff.runStarted();
                }
                else if (step.kind == writes)
                {
                    config->lastCapturePath.set (runs[written++].getFullPathName());
                }
                else if (step.kind == stops)
                {
                    runActive = false;
                }
                else if (step.kind == ends)
                {
                    runActive = false;
                    handOff.runFinished();
                }
                else if (step.kind == closes)
                {
                    handOff.closeClicked (runActive);
                }
                else
                {
                    // A block tells a new analysis of its slot by its time, in milliseconds; its own
                    // timer ticks 250 ms apart. The table's ticks come at least a millisecond apart
                    // too, or a file loaded at the tick after another would not be drawn.
                    while (juce::Time::getCurrentTime() <= lastTick)
                        juce::Thread::sleep (1);
                    tick (aFirst ? a : b);
                    tick (aFirst ? b : a);
                    lastTick = juce::Time::getCurrentTime();
                    const auto window =
                        !handOff.isWindowShown()
                            ? juce::String ("window hidden")
                            : "window for " + juce::String (config->captureSlot == a ? "A" : "B");
                    EXPECT_EQ ("A " + shows (a) + ", B " + shows (b) + ", " + window, step.after)
                        << "after step " << i + 1;
                }
            }
            EXPECT_EQ (record (a).path, runFile (c.a));
            EXPECT_EQ (record (b).path, runFile (c.b));
            EXPECT_EQ (engine().isLoaded (a), runFile (c.a) != juce::File());
            EXPECT_EQ (engine().isLoaded (b), runFile (c.b) != juce::File());
        }
}
