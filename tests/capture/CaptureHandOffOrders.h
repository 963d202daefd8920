#pragma once
// Orders of the capture hand-off's events from two IR blocks, A and B, with what the blocks and
// the capture window show after each step and which files each block takes in the end. The
// hand-off's own test runs them on the hand-off; the IR panel's runs them with the real blocks.
#include <vector>

namespace capture_hand_off_orders
{
enum Kind
{
    aAsks,  // block A asks for a capture
    bAsks,  // block B asks for a capture
    starts, // the window starts a capture or an extraction, if the hand-off takes it
    writes, // the worker writes its file: "/run-1.vir", then "/run-2.vir", ...
    stops,  // the user stops the capture; the window's timer has not told the hand-off yet
    ends,   // the run has ended, its worker too, and the window's timer told the hand-off
    closes, // the user closes the window: closeClicked, with whether the window's run still goes on
    ticks   // the two blocks' timers
};
struct Step
{
    Kind kind;
    const char* after; // what the blocks (a loaded one: its file's name) and the window show then
};
struct Case
{
    const char* name;
    std::vector<Step> steps;
    const char* a; // the files block A took, in order
    const char* b;
};
inline const std::vector<Case>& orders()
{
    static const std::vector<Case> cases = {
        {"B asks after A's window closed, before A's timer",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {writes, "A capturing, B empty, window for A"},
          {ends, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {bAsks, "A capturing, B capturing, window for B"},
          {ticks, "A loaded run-1, B capturing, window for B"},
          {closes, "A loaded run-1, B capturing, window hidden"},
          {ticks, "A loaded run-1, B empty, window hidden"}},
         "/run-1.vir",
         ""},
        {"B asks while A's window shows, its capture done",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {writes, "A capturing, B empty, window for A"},
          {ends, "A capturing, B empty, window for A"},
          {bAsks, "A capturing, B capturing, window for B"},
          {ticks, "A loaded run-1, B capturing, window for B"},
          {closes, "A loaded run-1, B capturing, window hidden"},
          {ticks, "A loaded run-1, B empty, window hidden"}},
         "/run-1.vir",
         ""},
        {"B asks while A's capture runs in the open window",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {bAsks, "A capturing, B waiting, window for A"},
          {aAsks, "A capturing, B waiting, window for A"},
          {writes, "A capturing, B waiting, window for A"},
          {ticks, "A capturing, B waiting, window for A"},
          {ends, "A capturing, B capturing, window for B"},
          {ticks, "A loaded run-1, B capturing, window for B"},
          {starts, "A loaded run-1, B capturing, window for B"},
          {writes, "A loaded run-1, B capturing, window for B"},
          {ends, "A loaded run-1, B capturing, window for B"},
          {closes, "A loaded run-1, B capturing, window hidden"},
          {ticks, "A loaded run-1, B loaded run-2, window hidden"}},
         "/run-1.vir",
         "/run-2.vir"},
        {"B asks while A's close waits for the worker",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {bAsks, "A capturing, B waiting, window hidden"},
          {writes, "A capturing, B waiting, window hidden"},
          {ticks, "A capturing, B waiting, window hidden"},
          {ends, "A capturing, B capturing, window for B"},
          {ticks, "A loaded run-1, B capturing, window for B"},
          {closes, "A loaded run-1, B capturing, window hidden"},
          {ticks, "A loaded run-1, B empty, window hidden"}},
         "/run-1.vir",
         ""},
        // Found with the whole program: B's request and then A's while A's capture is extracted
        // with its close held; each comes in turn.
        {"B asks, then A again, while A's close waits for the worker",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {bAsks, "A capturing, B waiting, window hidden"},
          {aAsks, "A capturing, B waiting, window hidden"},
          {writes, "A capturing, B waiting, window hidden"},
          {ticks, "A capturing, B waiting, window hidden"},
          {ends, "A capturing, B capturing, window for B"},
          {ticks, "A loaded run-1, B capturing, window for B"},
          {closes, "A loaded run-1, B empty, window for A"},
          {ticks, "A loaded run-1, B empty, window for A"},
          {closes, "A loaded run-1, B empty, window hidden"},
          {ticks, "A loaded run-1, B empty, window hidden"}},
         "/run-1.vir",
         ""},
        // Found by review: A asks again while its close is held, then B asks in the window that
        // shows again and closes it without a capture. B once took A's file.
        {"A asks again while its close waits for the worker, then B asks and closes without a capture",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {aAsks, "A capturing, B empty, window hidden"},
          {writes, "A capturing, B empty, window hidden"},
          {ends, "A capturing, B empty, window for A"},
          {bAsks, "A capturing, B capturing, window for B"},
          {closes, "A capturing, B capturing, window hidden"},
          {ticks, "A loaded run-1, B empty, window hidden"}},
         "/run-1.vir",
         ""},
        // A's second session gets a file too: the first one has landed when that session starts.
        {"A asks again while its close waits for the worker, and captures again",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {aAsks, "A capturing, B empty, window hidden"},
          {writes, "A capturing, B empty, window hidden"},
          {ends, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {writes, "A capturing, B empty, window for A"},
          {ticks, "A loaded run-1, B empty, window for A"},
          {ends, "A loaded run-1, B empty, window for A"},
          {closes, "A loaded run-1, B empty, window hidden"},
          {ticks, "A loaded run-2, B empty, window hidden"}},
         "/run-1.vir /run-2.vir",
         ""},
        {"B captures in the window A opened after A's capture",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {writes, "A capturing, B empty, window for A"},
          {ends, "A capturing, B empty, window for A"},
          {bAsks, "A capturing, B capturing, window for B"},
          {starts, "A capturing, B capturing, window for B"},
          {writes, "A capturing, B capturing, window for B"},
          {ends, "A capturing, B capturing, window for B"},
          {closes, "A capturing, B capturing, window hidden"},
          {ticks, "A loaded run-1, B loaded run-2, window hidden"}},
         "/run-1.vir",
         "/run-2.vir"},
        // Found by review: the window's stop once passed the session to B before the close, which
        // then closed B's session at once: B's request was dropped.
        {"A stopped, B waiting, closed at once",
         {{aAsks, "A capturing, B empty, window for A"},
          {starts, "A capturing, B empty, window for A"},
          {bAsks, "A capturing, B waiting, window for A"},
          {stops, "A capturing, B waiting, window for A"},
          {closes, "A empty, B capturing, window for B"},
          {ticks, "A empty, B capturing, window for B"},
          {closes, "A empty, B capturing, window hidden"},
          {ticks, "A empty, B empty, window hidden"}},
         "",
         ""},
        // A start in a window that was closed (it hides only at the main content's next tick) is
        // refused: nothing runs for a session that is over, and B's request is not held up.
        {"closes, then starts",
         {{aAsks, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {starts, "A capturing, B empty, window hidden"},
          {bAsks, "A empty, B capturing, window for B"},
          {ticks, "A empty, B capturing, window for B"},
          {closes, "A empty, B capturing, window hidden"},
          {ticks, "A empty, B empty, window hidden"}},
         "",
         ""},
        {"B asks after A's window closed without a file",
         {{aAsks, "A capturing, B empty, window for A"},
          {closes, "A capturing, B empty, window hidden"},
          {bAsks, "A empty, B capturing, window for B"},
          {closes, "A empty, B capturing, window hidden"},
          {ticks, "A empty, B empty, window hidden"}},
         "",
         ""},
    };
    return cases;
}
} // namespace capture_hand_off_orders
