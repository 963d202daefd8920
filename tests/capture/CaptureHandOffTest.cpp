// The capture hand-off's rules, on its own: who moves it from which state, which slot takes the
// file, and that an old session's untaken file never lands in a new one.
#include "engine/PellmixCaptureHandOff.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using HandOff = PellmixCaptureHandOff;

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
    EXPECT_TRUE (s.handOff.isPendingFor (3));
    EXPECT_FALSE (s.handOff.isPendingFor (2));

    juce::String taken = "untouched";
    EXPECT_FALSE (s.handOff.takeResult (3, taken)) << "nothing is taken while the window is shown";
    EXPECT_EQ (taken, "untouched");

    s.path.set ("/tmp/new.vir"); // the worker, on its own thread
    s.handOff.windowWasClosed();
    EXPECT_FALSE (s.handOff.isWindowShown());
    EXPECT_TRUE (s.handOff.isUnderWay()) << "the player stays paused until the block took the file";
    EXPECT_FALSE (s.handOff.takeResult (2, taken)) << "only the block that asked takes it";
    EXPECT_EQ (s.handOff.getState(), HandOff::windowClosed);

    EXPECT_TRUE (s.handOff.takeResult (3, taken));
    EXPECT_EQ (taken, "/tmp/new.vir");
    EXPECT_TRUE (s.path.isEmpty());
    EXPECT_EQ (s.handOff.getState(), HandOff::idle);
    EXPECT_FALSE (s.handOff.isPendingFor (3));
}

// A capture that wrote no file still ends the session: the block takes "nothing" and the state
// returns to idle.
TEST (CaptureHandOff, ClosedWithoutAFileEndsTheSession)
{
    Stored s;
    s.handOff.request (0);
    s.handOff.windowWasClosed();
    juce::String taken = "untouched";
    EXPECT_TRUE (s.handOff.takeResult (0, taken));
    EXPECT_TRUE (taken.isEmpty());
    EXPECT_EQ (s.handOff.getState(), HandOff::idle);
}

// A request from idle forgets an old untaken path; a request while the window is shown (the last
// request wins) moves the session to the new slot and keeps the path the worker may have written;
// a request after a close, before the block that asked took its file, sets that file aside for
// that block, which takes it without ending the new session.
TEST (CaptureHandOff, RequestsAndTheLeftOverPath)
{
    struct Case
    {
        const char* name;
        int stateBefore;
        bool pathKept;
        bool setAsideForTheFirstSlot;
    };
    const Case cases[] = {{"from idle", HandOff::idle, false, false},
                          {"while shown", HandOff::windowShown, true, false},
                          {"after the close", HandOff::windowClosed, false, true}};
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
        EXPECT_EQ (s.path.isEmpty(), !c.pathKept);
        EXPECT_FALSE (s.handOff.isPendingFor (1));

        juce::String taken = "untouched";
        EXPECT_EQ (s.handOff.takeResult (1, taken), c.setAsideForTheFirstSlot);
        EXPECT_EQ (taken, c.setAsideForTheFirstSlot ? "/tmp/old.vir" : "untouched");
        EXPECT_FALSE (s.handOff.takeResult (1, taken)) << "a set-aside file is taken once";
        EXPECT_EQ (s.handOff.getState(), HandOff::windowShown) << "the new session goes on";
        EXPECT_TRUE (s.handOff.isPendingFor (5));
    }
}

// A capture's file goes to the block that asked for it when the capture started, whatever is asked
// next and whichever block's timer comes first. Blocks 2 (A) and 6 (B).
TEST (CaptureHandOff, EachCapturesFileGoesToTheBlockThatAskedForIt)
{
    enum Kind
    {
        asks,      // a block asks for a capture
        starts,    // the window starts a capture or an extraction
        writes,    // the worker writes its file
        holds,     // the close waits for the worker
        closes,    // the window is closed
        showsAgain // check: the window shows (a later session goes on)
    };
    struct Step
    {
        Kind kind;
        int slot = -1;
        const char* path = "";
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        const char* a; // the file block A takes; null: A takes nothing
        const char* b; // the file (or "", none) that ends B's session
    };
    const Case cases[] = {
        {"B asks after A's window closed",
         {{asks, 2}, {starts}, {writes, -1, "/a.vir"}, {closes}, {asks, 6}, {closes}},
         "/a.vir",
         ""},
        {"B asks while A's window still shows",
         {{asks, 2}, {starts}, {writes, -1, "/a.vir"}, {asks, 6}, {closes}},
         "/a.vir",
         ""},
        {"B asks while A's close waits for the worker",
         {{asks, 2}, {starts}, {holds}, {asks, 6}, {writes, -1, "/a.vir"}, {closes}, {showsAgain}, {closes}},
         "/a.vir",
         ""},
        {"B captures in the window A opened",
         {{asks, 2}, {starts}, {writes, -1, "/a.vir"}, {asks, 6}, {starts}, {writes, -1, "/b.vir"}, {closes}},
         "/a.vir",
         "/b.vir"},
        {"B asks after A's window closed without a file",
         {{asks, 2}, {closes}, {asks, 6}, {closes}},
         nullptr,
         ""},
    };
    for (const auto& c : cases)
        for (const bool aFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (c.name) + (aFirst ? ", A's timer first" : ", B's timer first"));
            Stored s;
            for (const auto& step : c.steps)
            {
                if (step.kind == asks)
                    s.handOff.request (step.slot);
                else if (step.kind == starts)
                    s.handOff.runStarted();
                else if (step.kind == writes)
                    s.path.set (step.path);
                else if (step.kind == holds)
                    s.handOff.windowCloseHeld();
                else if (step.kind == closes)
                    s.handOff.windowWasClosed();
                else
                    EXPECT_TRUE (s.handOff.isWindowShown());
            }
            juce::String a, b;
            const auto takeA = [&] { EXPECT_EQ (s.handOff.takeResult (2, a), c.a != nullptr); };
            const auto takeB = [&] { EXPECT_TRUE (s.handOff.takeResult (6, b)); };
            aFirst ? (takeA(), takeB()) : (takeB(), takeA());
            EXPECT_EQ (a, c.a != nullptr ? c.a : "");
            EXPECT_EQ (b, c.b);
            EXPECT_EQ (s.handOff.getState(), HandOff::idle);
        }
}

TEST (CaptureHandOff, NoSlotNeverTakes)
{
    Stored s; // slot -1, as at start
    s.state = HandOff::windowClosed;
    juce::String taken;
    EXPECT_FALSE (s.handOff.takeResult (-1, taken));
    EXPECT_FALSE (s.handOff.isPendingFor (-1));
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
