// The capture hand-off's rules, on its own: who moves it from which state, which block takes each
// file, what each block shows of its own request, and that an old session's untaken file never
// lands in a new one.
#include "capture/CaptureHandOffOrders.h"
#include "engine/PellmixCaptureHandOff.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using HandOff = PellmixCaptureHandOff;
using Request = HandOff::Request;

struct Stored
{
    std::atomic<int> state{HandOff::idle};
    std::atomic<int> slot{-1};
    PellmixSharedString path;
    HandOff handOff{state, slot, path};
};
} // namespace

// The stored numbers are those the settings, the tests of every panel and the worker share.
TEST (CaptureHandOff, StoredValues)
{
    EXPECT_EQ (HandOff::idle, 0);
    EXPECT_EQ (HandOff::windowShown, 1);
    EXPECT_EQ (HandOff::windowClosed, 2);
    EXPECT_EQ (HandOff::runEnded, -1);
    EXPECT_EQ (HandOff::runEndSeen, -2);
}

TEST (CaptureHandOff, ASessionFromRequestToTakenFile)
{
    Stored s;
    s.handOff.request (3);
    EXPECT_TRUE (s.handOff.isWindowShown());
    EXPECT_TRUE (s.handOff.isUnderWay());
    EXPECT_EQ (s.handOff.requestOf (3), Request::capturing);
    EXPECT_EQ (s.handOff.requestOf (2), Request::none);

    juce::String taken = "untouched";
    EXPECT_FALSE (s.handOff.takeResult (3, taken)) << "nothing is taken while the window is shown";
    EXPECT_EQ (taken, "untouched");

    s.handOff.runStarted();
    s.path.set ("/tmp/new.vir"); // the worker, on its own thread
    s.handOff.runFinished();
    EXPECT_TRUE (s.handOff.isWindowShown()) << "the file waits for the close";
    EXPECT_FALSE (s.handOff.takeResult (3, taken));
    s.handOff.closeClicked (false);
    EXPECT_FALSE (s.handOff.isWindowShown());
    EXPECT_TRUE (s.handOff.isUnderWay()) << "the player stays paused until the block took the file";
    EXPECT_FALSE (s.handOff.takeResult (2, taken)) << "only the block that asked takes it";
    EXPECT_EQ (s.handOff.getState(), HandOff::windowClosed);

    EXPECT_TRUE (s.handOff.takeResult (3, taken));
    EXPECT_EQ (taken, "/tmp/new.vir");
    EXPECT_TRUE (s.path.isEmpty());
    EXPECT_EQ (s.handOff.getState(), HandOff::idle);
    EXPECT_EQ (s.handOff.requestOf (3), Request::none);
}

// A capture that wrote no file still ends the session: the block takes "nothing" and the state
// returns to idle.
TEST (CaptureHandOff, ClosedWithoutAFileEndsTheSession)
{
    Stored s;
    s.handOff.request (0);
    s.handOff.closeClicked (false);
    juce::String taken = "untouched";
    EXPECT_TRUE (s.handOff.takeResult (0, taken));
    EXPECT_TRUE (taken.isEmpty());
    EXPECT_EQ (s.handOff.getState(), HandOff::idle);
}

// A request from idle forgets an old untaken path; a request while the window shows (no run under
// way: the last request wins) or after the close, before the block that asked took its file, sets
// that file aside for that block, which takes it without ending the new session.
TEST (CaptureHandOff, RequestsAndTheLeftOverPath)
{
    struct Case
    {
        const char* name;
        int stateBefore;
        bool setAsideForTheFirstSlot;
    };
    const Case cases[] = {{"from idle", HandOff::idle, false},
                          {"while shown", HandOff::windowShown, true},
                          {"after the close", HandOff::windowClosed, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stored s;
        s.state = c.stateBefore;
        s.slot = 1;
        s.path.set ("/tmp/old.vir");
        s.handOff.request (5);
        EXPECT_EQ (s.handOff.getState(), HandOff::windowShown);
        EXPECT_EQ (s.slot.load(), 5);
        EXPECT_TRUE (s.path.isEmpty()) << "the new session starts without a file";
        EXPECT_EQ (s.handOff.requestOf (1), c.setAsideForTheFirstSlot ? Request::capturing : Request::none);

        juce::String taken = "untouched";
        EXPECT_EQ (s.handOff.takeResult (1, taken), c.setAsideForTheFirstSlot);
        EXPECT_EQ (taken, c.setAsideForTheFirstSlot ? "/tmp/old.vir" : "untouched");
        EXPECT_FALSE (s.handOff.takeResult (1, taken)) << "a set-aside file is taken once";
        EXPECT_EQ (s.handOff.requestOf (1), Request::none);
        EXPECT_EQ (s.handOff.getState(), HandOff::windowShown) << "the new session goes on";
        EXPECT_EQ (s.handOff.requestOf (5), Request::capturing);
    }
}

// The orders of the table, on the hand-off: blocks 2 (A) and 6 (B), each step checked, whichever
// block's timer comes first.
TEST (CaptureHandOff, EachBlockShowsItsOwnRequestAndTakesItsOwnFile)
{
    using namespace capture_hand_off_orders;
    constexpr int a = 2, b = 6;
    for (const auto& c : orders())
        for (const bool aFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (c.name) + (aFirst ? ", A's timer first" : ", B's timer first"));
            Stored s;
            juce::StringArray tookA, tookB;
            int written = 0;
            bool runActive = false; // the window's run, as the window knows it
            const auto tick = [&] (int slot, juce::StringArray& took)
            {
                juce::String path;
                if (s.handOff.takeResult (slot, path) && path.isNotEmpty())
                    took.add (path);
            };
            const auto shows = [&] (int slot, const juce::StringArray& took) -> juce::String
            {
                if (!took.isEmpty())
                    return "loaded " + juce::File (took.strings.getLast()).getFileNameWithoutExtension();
                const auto r = s.handOff.requestOf (slot);
                return r == Request::capturing ? "capturing" : r == Request::waiting ? "waiting" : "empty";
            };
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                const auto& step = c.steps[i];
                if (step.kind == aAsks || step.kind == bAsks)
                    s.handOff.request (step.kind == aAsks ? a : b);
                else if (step.kind == starts)
                    runActive = s.handOff.runStarted();
                else if (step.kind == writes)
                    s.path.set ("/run-" + juce::String (++written) + ".vir");
                else if (step.kind == stops)
                    runActive = false;
                else if (step.kind == ends)
                {
                    runActive = false;
                    s.handOff.runFinished();
                }
                else if (step.kind == closes)
                    s.handOff.closeClicked (runActive);
                else
                    aFirst ? (tick (a, tookA), tick (b, tookB)) : (tick (b, tookB), tick (a, tookA));

                const auto window = !s.handOff.isWindowShown()
                                        ? juce::String ("window hidden")
                                        : "window for " + juce::String (s.slot.load() == a ? "A" : "B");
                EXPECT_EQ ("A " + shows (a, tookA) + ", B " + shows (b, tookB) + ", " + window, step.after)
                    << "after step " << i + 1;
            }
            EXPECT_EQ (tookA.joinIntoString (" "), c.a);
            EXPECT_EQ (tookB.joinIntoString (" "), c.b);
            EXPECT_EQ (s.handOff.getState(), HandOff::idle);
            EXPECT_TRUE (s.path.isEmpty());
        }
}

// A run starts only in a window shown for a session: not before any request, not once the window
// was closed (the main content hides it a moment later), not while a close is held. A refused
// start changes nothing: the next request does not wait for a run that never was.
TEST (CaptureHandOff, ARunStartsOnlyInAWindowShownForASession)
{
    struct Case
    {
        const char* name;
        std::function<void (HandOff&)> before;
        bool taken;
        Request nextRequest; // of block 5, asking after the start
    };
    const Case cases[] = {
        {"no session", [] (HandOff&) {}, false, Request::capturing},
        {"shown", [] (HandOff& h) { h.request (3); }, true, Request::waiting},
        {"closed",
         [] (HandOff& h)
         {
             h.request (3);
             h.closeClicked (false);
         },
         false, Request::capturing},
        {"close held",
         [] (HandOff& h)
         {
             h.request (3);
             h.runStarted();
             h.closeClicked (true);
         },
         false, Request::waiting},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stored s;
        c.before (s.handOff);
        const bool runBefore = s.handOff.isRunUnderWay();
        const auto stateBefore = s.handOff.getState();
        EXPECT_EQ (s.handOff.runStarted(), c.taken);
        EXPECT_EQ (s.handOff.isRunUnderWay(), c.taken || runBefore);
        EXPECT_EQ (s.handOff.getState(), stateBefore);
        s.handOff.request (5);
        EXPECT_EQ (s.handOff.requestOf (5), c.nextRequest);
    }
}

TEST (CaptureHandOff, NoSlotNeverTakes)
{
    Stored s; // slot -1, as at start
    s.state = HandOff::windowClosed;
    juce::String taken;
    EXPECT_FALSE (s.handOff.takeResult (-1, taken));
    EXPECT_EQ (s.handOff.requestOf (-1), Request::none);
}

TEST (CaptureHandOff, TheWorkersRunEndIsSeenOnce)
{
    std::atomic<int> progress{100};
    EXPECT_FALSE (HandOff::hasRunEnded (progress));
    progress = HandOff::runEnded;
    EXPECT_TRUE (HandOff::hasRunEnded (progress));
    HandOff::markRunEndSeen (progress);
    EXPECT_FALSE (HandOff::hasRunEnded (progress));
    EXPECT_EQ (progress.load(), HandOff::runEndSeen);
}
