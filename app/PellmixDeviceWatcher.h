#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Watches a device manager for its device going away under the program: the backend closed it (a
// JACK server that stopped, say) while the manager still holds it, or it stopped calling back
// without saying so (JUCE's ALSA device, whose thread ends on a failed read or write with the
// device still open and playing). The second shows as a heartbeat that stops: the count of blocks
// of the playback callback, when given, stands still for two retry intervals while the device is
// open, started and set up for some channels; the count is watched afresh from each start of the
// device, so a device that is slow to call its first block is not lost.
//
// For each loss it writes a line to the log, calls onLost (the player pauses: nothing plays) and
// tells the user once, in a box that does not wait, that the device will be opened again when it
// is back, unless onLost answers that the user has been told already (a capture that the loss
// stopped says so in its own box). From then on, every retryIntervalMs while no running device is
// open, it asks the lost device's type to scan for devices (no type starts a server for that:
// JUCE's JACK type opens its clients with JackNoStartServer; JUCE's ALSA type scans only once and
// keeps the list of its first scan, so there each retry tries to open the device) and, when the
// lost device is listed, opens it with the setup it had. The device then runs at the rate it has
// now: every audio callback of the manager is prepared for it as at any start. The log says that
// the device is back, with a new device report.
// A choice made in the device dialog meanwhile (another device or type, or none) is the user's:
// the retries end there, and a device that opens by any other way ends them too.
//
// Threads: message thread only (the manager's change messages, the timer and the hooks); the
// block count is read from an atomic that the audio thread writes.
class PellmixDeviceWatcher : private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr int retryIntervalMs = 2000;
    static const char* const boxTitle;
    static const char* const boxText;

    // onLost returns true when the user has been told of the loss already. blockCount gives the
    // number of blocks the playback callback has been called for (none: no heartbeat is watched).
    PellmixDeviceWatcher (juce::AudioDeviceManager& manager, std::function<bool()> onLost,
                          std::function<uint32_t()> blockCount = {});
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
        uint32_t blocksAtLoss = 0;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    // deviceWentAway(), or a heartbeat that stopped.
    bool deviceIsGone();
    // Whether the block count has stood still for two retry intervals while the device runs.
    bool heartbeatStopped();
    void noticeLoss();
    bool userChoseMeanwhile() const;
    bool lostDeviceIsListed() const;
    void tryToReopen();

    juce::AudioDeviceManager& manager;
    std::function<bool()> onLost;
    std::function<uint32_t()> blockCount;
    std::optional<Lost> lost;
    // The heartbeat: the device and the count last seen, and when the count last moved (or the
    // device started).
    juce::AudioIODevice* beatDevice = nullptr;
    uint32_t lastCount = 0;
    juce::uint32 lastBeatMs = 0;

    JUCE_DECLARE_NON_COPYABLE (PellmixDeviceWatcher)
};
