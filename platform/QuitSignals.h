#pragma once
#include <functional>

// Turns the system's requests to end the process (a terminal's Ctrl-C, the session's or a
// service manager's request to terminate) into a call of `quit` on the message thread, from the
// framework's event loop (also from a modal loop running inside it). The program then ends the
// way its window's close does, with its settings saved, instead of the framework stopping its
// loop under whatever is open or the process ending at once.
// A system that delivers these requests as a quit event of its own does nothing here.
//
// Threading: both calls on the message thread; the signal handler only writes to a pipe.
void routeQuitSignals (std::function<void()> quit);
// Stops calling `quit` (the event loop has ended). Requests that come after, up to the process's
// end, are ignored: the program is already closing, and it finishes writing what it saves.
void stopRoutingQuitSignals();
