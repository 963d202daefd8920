#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

// Watches a device manager for its device going away under the program: the backend closed it
// (a JACK server that stopped, say) while the manager still holds it. For each such loss it
// writes a line to the log, calls onLost (the player pauses: nothing plays) and tells the user
// once, in a box that does not wait, that the device will be opened again when it is back. From
// then on, every retryIntervalMs while no device is open, it asks the lost device's type to look
// for devices again (no type starts a server for that: JUCE's JACK type opens its clients with
// JackNoStartServer) and, when the lost device is among them, opens it with the setup it had. The
// device then runs at the rate it has now: every audio callback of the manager is prepared for it
// as at any start. The log says that the device is back, with a new device report.
// A choice made in the device dialog meanwhile (another device or type, or none) is the user's:
// the retries end there, and a device that opens by any other way ends them too.
//
// Threads: message thread only (the manager's change messages and the timer).
class PellmixDeviceWatcher : private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr int retryIntervalMs = 2000;
    static const char* const boxTitle;
    static const char* const boxText;

    PellmixDeviceWatcher (juce::AudioDeviceManager& manager, std::function<void()> onLost);
    ~PellmixDeviceWatcher() override;

    // From a loss until the device is open again or the user chose another.
    bool isWaitingForDevice() const { return lost.has_value(); }

    // Whether `deviceManager` holds a device, set up for some channels, that no longer runs.
    static bool deviceWentAway (juce::AudioDeviceManager& deviceManager);

private:
    struct Lost
    {
        juce::String typeName;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        std::unique_ptr<juce::XmlElement> chosenState; // the manager's saved state at the loss
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void noticeLoss();
    bool userChoseMeanwhile() const;
    bool lostDeviceIsListed() const;
    void tryToReopen();

    juce::AudioDeviceManager& manager;
    std::function<void()> onLost;
    std::optional<Lost> lost;

    JUCE_DECLARE_NON_COPYABLE (PellmixDeviceWatcher)
};
