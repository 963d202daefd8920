/*
 * Moves the capture hand-off between its states. request, runStarted, runFinished and closeClicked
 * are the entry points; startSession, closeSession and startNextWaiting make the moves.
 * setFileAsideUnlessFor moves the shared path into setAside before a session changes hands, so no
 * block's file is lost.
 */
#include "engine/PellmixCaptureHandOff.h"

#include <algorithm>

void PellmixCaptureHandOff::request (int slotIndex)
{
    if (slotIndex < 0)
        return;
    if (runUnderWay)
    {
        // When a close is held, isWindowShown is false, so the block that asked before waits for a
        // new session.
        const bool windowIsItsOwn = slot.load() == slotIndex && isWindowShown();
        if (!windowIsItsOwn && !isWaiting (slotIndex))
            waiting.push_back (slotIndex);
        return;
    }
    startSession (slotIndex);
}

bool PellmixCaptureHandOff::runStarted()
{
    if (!isWindowShown())
        return false;
    runUnderWay = true;
    return true;
}

void PellmixCaptureHandOff::runFinished()
{
    if (!runUnderWay)
        return;
    runUnderWay = false;
    // The held close completes first; closeSession then hands the window to the first waiting
    // block.
    if (closeHeld)
    {
        closeHeld = false;
        closeSession();
    }
    else
    {
        startNextWaiting();
    }
}

void PellmixCaptureHandOff::closeClicked (bool runStillActive)
{
    if (runUnderWay)
        closeHeld = true;
    else
        closeSession();
    // A run that has just stopped ends after the close: the close it held completes with the
    // session it was made in, and only then does a waiting block take the window.
    if (!runStillActive)
        runFinished();
}

bool PellmixCaptureHandOff::takeResult (int slotIndex, juce::String& path)
{
    // A set-aside file is taken in any state, before the shared path is looked at.
    if (const auto kept = setAside.find (slotIndex); kept != setAside.end())
    {
        path = kept->second;
        setAside.erase (kept);
        return true;
    }
    // The shared path goes only to the session's block, and only once its window has closed;
    // taking it returns the hand-off to idle.
    if (slotIndex < 0 || slot.load() != slotIndex || state.load() != windowClosed)
        return false;
    path = lastPath.take();
    state = idle;
    return true;
}

PellmixCaptureHandOff::Request PellmixCaptureHandOff::requestOf (int slotIndex) const
{
    if (slotIndex < 0)
        return Request::none;
    if ((slot.load() == slotIndex && state.load() != idle) || setAside.count (slotIndex) != 0)
        return Request::capturing;
    return isWaiting (slotIndex) ? Request::waiting : Request::none;
}

bool PellmixCaptureHandOff::isWaiting (int slotIndex) const
{
    return std::find (waiting.begin(), waiting.end(), slotIndex) != waiting.end();
}

void PellmixCaptureHandOff::startSession (int slotIndex)
{
    const auto before = state.load();
    // From idle, a leftover path belongs to no block and is dropped. From closed the taker is -1,
    // so even the same block's file goes aside; from shown, the same block keeps it in the shared
    // path.
    if (before == idle)
        lastPath.clear();
    else
        setFileAsideUnlessFor (before == windowClosed ? -1 : slotIndex);
    waiting.erase (std::remove (waiting.begin(), waiting.end(), slotIndex), waiting.end());
    slot = slotIndex;
    state = windowShown;
}

void PellmixCaptureHandOff::closeSession()
{
    state = windowClosed;
    startNextWaiting();
}

void PellmixCaptureHandOff::startNextWaiting()
{
    if (!waiting.empty())
        startSession (waiting.front()); // which takes it off the list
}

void PellmixCaptureHandOff::setFileAsideUnlessFor (int taker)
{
    const int owner = slot.load();
    // The taker keeps the file in the shared path; for example, block 3 asking again while its own
    // window is shown.
    if (owner >= 0 && owner == taker)
        return;
    auto path = lastPath.take();
    // take has already emptied the shared path, so an empty path or a slot below 0 is simply
    // forgotten.
    if (owner >= 0 && path.isNotEmpty())
        setAside[owner] = path;
}
