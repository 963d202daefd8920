#include "app/PellmixDeviceWatcher.h"

#include "settings/SharedAudioDeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

const char* const PellmixDeviceWatcher::boxTitle = "Audio device";
const char* const PellmixDeviceWatcher::boxText =
    "The audio device went away. It will be opened again as soon as it is back; until then nothing plays.";

namespace
{
juce::String describe (const juce::String& typeName, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto name = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
    return typeName + " " + name.quoted();
}
} // namespace

PellmixDeviceWatcher::PellmixDeviceWatcher (juce::AudioDeviceManager& managerToWatch,
                                            std::function<bool()> lostFn, std::function<uint32_t()> countFn)
    : manager (managerToWatch)
    , onLost (std::move (lostFn))
    , blockCount (std::move (countFn))
    , lastBeatMs (juce::Time::getMillisecondCounter())
{
    manager.addChangeListener (this);
    // A loss shows at once through the manager's change message; the timer also finds one that
    // came without, watches the heartbeat and paces the retries.
    startTimer (retryIntervalMs);
}

PellmixDeviceWatcher::~PellmixDeviceWatcher()
{
    stopTimer();
    manager.removeChangeListener (this);
}

bool PellmixDeviceWatcher::deviceWentAway (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return false; // none chosen, or none could be opened: nothing went away
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.inputChannels.isZero() && setup.outputChannels.isZero())
        return false; // chosen with no channel: the manager leaves it closed
    return !device->isOpen() || !device->isPlaying() || device->getCurrentSampleRate() <= 0.0;
}

bool PellmixDeviceWatcher::heartbeatStopped()
{
    auto* device = manager.getCurrentAudioDevice();
    const auto now = juce::Time::getMillisecondCounter();
    const auto setup = manager.getAudioDeviceSetup();
    // Only a device that runs calls back: open, started and set up for some channels.
    const bool runs = blockCount && device != nullptr && device->isOpen() && device->isPlaying() &&
                      !(setup.inputChannels.isZero() && setup.outputChannels.isZero());
    const auto count = runs ? blockCount() : lastCount;
    if (!runs || device != beatDevice || count != lastCount)
    {
        beatDevice = device;
        lastCount = count;
        lastBeatMs = now;
        return false;
    }
    return now - lastBeatMs >= (juce::uint32) (2 * retryIntervalMs);
}

bool PellmixDeviceWatcher::deviceIsGone()
{
    const bool stopped = heartbeatStopped(); // keeps the heartbeat's watch up to date either way
    return deviceWentAway (manager) || stopped;
}

void PellmixDeviceWatcher::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // One comes at every start of the device: its heartbeat is watched afresh from there.
    lastBeatMs = juce::Time::getMillisecondCounter();
    if (!lost && deviceIsGone())
        noticeLoss();
}

void PellmixDeviceWatcher::timerCallback()
{
    if (lost)
        tryToReopen();
    else if (deviceIsGone())
        noticeLoss();
}

void PellmixDeviceWatcher::noticeLoss()
{
    lost = Lost{manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup(), manager.createStateXml(),
                blockCount ? blockCount() : 0};
    juce::Logger::writeToLog ("The audio device " + describe (lost->typeName, lost->setup) +
                              " went away; it will be opened again when it is back");
    const bool told = onLost && onLost();
    if (!told)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, boxTitle, boxText);
}

bool PellmixDeviceWatcher::userChoseMeanwhile() const
{
    // The device dialog records every choice it makes in the manager's saved state, and may
    // switch the type; the retries below do neither.
    if (manager.getCurrentAudioDeviceType() != lost->typeName)
        return true;
    const auto now = manager.createStateXml();
    if (now == nullptr || lost->chosenState == nullptr)
        return (now == nullptr) != (lost->chosenState == nullptr);
    return !now->isEquivalentTo (lost->chosenState.get(), false);
}

bool PellmixDeviceWatcher::lostDeviceIsListed() const
{
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != lost->typeName)
            continue;
        type->scanForDevices();
        const auto& setup = lost->setup;
        return (setup.outputDeviceName.isEmpty() ||
                type->getDeviceNames (false).contains (setup.outputDeviceName)) &&
               (setup.inputDeviceName.isEmpty() ||
                type->getDeviceNames (true).contains (setup.inputDeviceName));
    }
    return false;
}

void PellmixDeviceWatcher::tryToReopen()
{
    // Running again: open, started, and calling back since the loss.
    const bool running = manager.getCurrentAudioDevice() != nullptr && !deviceWentAway (manager) &&
                         (!blockCount || blockCount() != lost->blocksAtLoss);
    if (userChoseMeanwhile() || running)
    {
        lost.reset();
        return;
    }
    if (!lostDeviceIsListed())
        return;

    manager.closeAudioDevice(); // the device that went away, when the manager still holds it
    auto setup = lost->setup;
    manager.setAudioDeviceSetup (setup, false);
    if (manager.getCurrentAudioDevice() == nullptr || deviceWentAway (manager))
        return; // listed but not open yet (a server still starting): the next tick tries again
    juce::Logger::writeToLog ("The audio device " + describe (lost->typeName, setup) + " is back");
    logAudioDeviceInfo (manager);
    lost.reset();
}
