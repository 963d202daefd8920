#include "WindowManagerRequests.h"

#include <cstdlib>

// Xlib's macros (None, Status, Bool, ...) stay in this unit.
#include <X11/Xlib.h>

namespace app_test
{
bool askWindowManagerToClose (const std::string& windowId)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto root = DefaultRootWindow (display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)std::strtoul (windowId.c_str(), nullptr, 10);
    event.xclient.message_type = XInternAtom (display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager: the user's own request
    XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace app_test
