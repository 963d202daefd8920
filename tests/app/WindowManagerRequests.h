#pragma once
// Requests to the window manager of the test's display, as a pager or a task bar makes them.
#include <string>

namespace app_test
{
// Asks the window manager to close the window `windowId` (_NET_CLOSE_WINDOW): the manager then
// asks the window itself (WM_DELETE_WINDOW), as its title bar's close button or Alt+F4 would.
// False when the display could not be opened.
bool askWindowManagerToClose (const std::string& windowId);
} // namespace app_test
