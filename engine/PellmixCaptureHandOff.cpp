#include "engine/PellmixCaptureHandOff.h"

void PellmixCaptureHandOff::request (int slotIndex)
{
    const auto before = state.load();
    if (before == idle)
        lastPath.clear();
    else if (before == windowClosed)
        setAsideFor (slot.load());
    else if (runSlot >= 0 && runSlot != slotIndex)
        setAsideFor (runSlot);
    if (closeHeld)
        askedWhileHeld = true;
    slot = slotIndex;
    state = windowShown;
}

void PellmixCaptureHandOff::runStarted()
{
    if (runSlot >= 0 && runSlot != slot.load())
        setAsideFor (runSlot);
    runSlot = slot.load();
}

void PellmixCaptureHandOff::windowCloseHeld()
{
    closeHeld = true;
    askedWhileHeld = false;
}

void PellmixCaptureHandOff::windowWasClosed()
{
    if (runSlot >= 0 && runSlot != slot.load())
        setAsideFor (runSlot);
    runSlot = -1;
    const bool newSessionGoesOn = closeHeld && askedWhileHeld;
    closeHeld = askedWhileHeld = false;
    if (!newSessionGoesOn)
        state = windowClosed;
}

bool PellmixCaptureHandOff::takeResult (int slotIndex, juce::String& path)
{
    if (const auto kept = setAside.find (slotIndex); kept != setAside.end())
    {
        path = kept->second;
        setAside.erase (kept);
        return true;
    }
    if (slotIndex < 0 || slot.load() != slotIndex || state.load() != windowClosed)
        return false;
    path = lastPath.take();
    state = idle;
    return true;
}

void PellmixCaptureHandOff::setAsideFor (int owner)
{
    auto path = lastPath.take();
    if (owner >= 0 && path.isNotEmpty())
        setAside[owner] = path;
}
