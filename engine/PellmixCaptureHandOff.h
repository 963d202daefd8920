#pragma once
// The capture hand-off: an IR block asks for a capture, the capture window records and the worker
// writes the IR file, and the block that asked takes that file. The whole state of the hand-off
// lives here; the IR blocks, the capture window, the main content and the player call these
// functions, and the worker writes the shared path.
//
// The state:
// - the session: the block the capture window is for (`slot`, stored in
//   PellmixConfig::captureSlot) and where its window is (`state`, stored in
//   PellmixConfig::captureState as the numbers of State);
// - the run: a capture or an extraction of the window, from its start to the end of its worker.
//   It starts only in a window shown for a session (a window that was closed starts nothing,
//   though it may show for a moment longer) and writes for the session's block, the run slot: the
//   session does not change while a run is under way (requests wait), so the run slot is always
//   `slot`;
// - the held close: the window was closed while a run was under way. It hides, and the close
//   completes when the run ends;
// - the waiting requests: blocks that asked while a run was under way, in the order they asked;
// - the set-aside files: a session's file whose block no longer is the session's, kept for that
//   block until it takes it (on its next tick);
// - the shared path (PellmixConfig::lastCapturePath): the file the worker wrote last, which always
//   belongs to the session's block.
//
//               request (b)                 closeClicked()               takeResult (b)
//   idle ----------------------> shown (b) -----------------> closed (b) -----------------> idle
//                                 |     ^                         ^
//                    runStarted() |     | runFinished()           | runFinished()
//                                 v     |                         |
//                            shown (b), run ---closeClicked()---> shown (b), run, held close
//                                                                 (the window hides)
//
//   runStarted() anywhere but in shown (b) with no close held is refused and changes nothing.
//   While a run is under way, request (c) puts c on the waiting list. Whenever the window is free
//   (shown or closed, no run) and a block w waits, w takes the session at once: shown (w).
//   closeClicked() when the window's run has stopped but its end was not yet reported: the close
//   is held, the end follows and completes it (closed (b)), and only then may a waiting block take
//   the window.
//
// - request (c) from idle: a session for c; a path no session took is forgotten. From closed: a
//   session for c; the closed session's file is set aside for its block. In shown with no run
//   under way: the last request wins, the session passes to c and its earlier file is set aside.
// - request (c) while a run is under way (held close or not): c waits, unless it waits already or
//   the window shows for it. The block whose close is held waits too when it asks again, for a new
//   session after this one.
// - When the session passes to a waiting block, the earlier session's file is set aside for its
//   own block (also when the same block asked again), and the window shows for the waiting one.
// - takeResult (b): b takes a file set aside for it; or, once its session's window has closed, the
//   shared path (empty when the capture wrote none), and the hand-off returns to idle.
//
// What a block shows of its own request (requestOf): capturing while the session is its own and
// until its file lands; waiting while it waits for the window. The main content shows the window
// while isWindowShown(); the player stays paused while isUnderWay().
//
// The worker's progress (Calculs::progress) runs 0 to 100 during a run and is runEnded (-1) once
// a run has ended; the capture window, seeing that end, resets its controls and marks the end as
// seen (runEndSeen, -2), so that it acts on each end once. A new start sets it to 0 again.
//
// Threading: every move of the state is made on the message thread. The state, the slot and the
// path are atomics or handed over whole (the worker writes the path on its own thread), so any
// thread may read them. The rest (the run, the held close, the waiting requests, the set-aside
// files) is the message thread's alone.
#include "engine/PellmixSharedString.h"

#include <atomic>
#include <map>
#include <vector>

class PellmixCaptureHandOff
{
public:
    enum State : int
    {
        idle = 0,
        windowShown = 1,
        windowClosed = 2
    };

    // What a block shows of its own request.
    enum class Request
    {
        none,
        capturing, // the session is its own, or its file has not landed yet
        waiting    // it asked while the window was busy with another request
    };

    // Values of the worker's progress outside 0..100.
    static constexpr int runEnded = -1;
    static constexpr int runEndSeen = -2;

    PellmixCaptureHandOff (std::atomic<int>& storedState, std::atomic<int>& storedSlot,
                           PellmixSharedString& storedPath)
        : state (storedState)
        , slot (storedSlot)
        , lastPath (storedPath)
    {
    }

    // An IR block asks for a capture into `slotIndex`.
    void request (int slotIndex);

    // The capture window starts a capture or an extraction, for the session's block. Refused
    // (false, nothing changed) unless the window is shown for a session: the window then starts
    // nothing.
    bool runStarted();

    // The capture window's run has ended (its worker too), with or without a file.
    void runFinished();

    // The user closes the capture window; held while a run is under way. `runStillActive`: whether
    // the window's run (its recording, hand-over or worker) still goes on; when it does not, its
    // end (runFinished) follows the close. The window and the tests that stand in for it make the
    // close through this one call.
    void closeClicked (bool runStillActive);

    // The block of `slotIndex`, on its timer: takes a file set aside for it; or, once its session's
    // window was closed, the path of the new file (empty when the capture wrote none), and the
    // hand-off returns to idle. False, with nothing changed, before that or for any other slot.
    bool takeResult (int slotIndex, juce::String& path);

    Request requestOf (int slotIndex) const;
    State getState() const { return (State)state.load(); }
    bool isUnderWay() const { return state.load() != idle; }
    bool isWindowShown() const { return state.load() == windowShown && !closeHeld; }
    bool isCloseHeld() const { return closeHeld; }
    bool isRunUnderWay() const { return runUnderWay; }

    // The worker's progress: a run has ended and its end was not yet seen; mark it seen.
    static bool hasRunEnded (const std::atomic<int>& progress) { return progress.load() == runEnded; }
    static void markRunEndSeen (std::atomic<int>& progress) { progress = runEndSeen; }

private:
    bool isWaiting (int slotIndex) const;
    void startSession (int slotIndex);
    void closeSession();
    // The window is free: the first waiting block, if any, has its session.
    void startNextWaiting();
    // The shared path's file goes aside for the session's block, unless that block is `taker`,
    // which takes it from the shared path; a file of no block is forgotten.
    void setFileAsideUnlessFor (int taker);

    std::atomic<int>& state;
    std::atomic<int>& slot;
    PellmixSharedString& lastPath;
    bool runUnderWay = false;
    bool closeHeld = false;
    std::vector<int> waiting;             // blocks in the order they asked
    std::map<int, juce::String> setAside; // files by the block they belong to, not yet taken
};
