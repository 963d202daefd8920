/*
 * Owns the program's single AudioDeviceManager, created on first request, opened from the saved
 * device state or the default device, and then reported to the log. readSavedDeviceState turns
 * down a state with no device type or no device name, so only a concrete request reaches
 * initialise. openAudioDevice tries that request twice before falling back to the default device,
 * framing each failure in the log. deleteSharedAudioDeviceManager empties the static before the
 * manager is destroyed, and a later getSharedAudioDeviceManager builds a new one.
 */
#include "settings/SharedAudioDeviceManager.h"

#include "settings/PellmixSettings.h"
#include "settings/PellmixStoredFile.h"

namespace
{
// The program's one device manager. Emptied by deleteSharedAudioDeviceManager(); a manager
// still held at program exit goes with this static.
std::unique_ptr<juce::AudioDeviceManager> sharedManager;

// Used for every initialise call, whether from saved state or for the default device.
constexpr int numInputChannels = 2;
constexpr int numOutputChannels = 4;

const char* const separatorLine = "--------------------------------------";

void logFramedBlock (const juce::String& error, const juce::String& notice)
{
    juce::Logger::writeToLog (separatorLine);
    juce::Logger::writeToLog (error);
    juce::Logger::writeToLog (notice);
    juce::Logger::writeToLog (separatorLine);
}

void openDefaultDevice (juce::AudioDeviceManager& manager)
{
    // With no saved state and selectDefaultDeviceOnFailure true, JUCE opens its default device; an
    // empty error string means it opened.
    const auto error = manager.initialise (numInputChannels, numOutputChannels, nullptr, true, {}, nullptr);
    if (error.isNotEmpty())
        logFramedBlock (error, "The default device could not be opened");
}
} // namespace

std::unique_ptr<juce::XmlElement> readSavedDeviceState (const juce::File& stateFile)
{
    auto state = PellmixStoredFile::read (stateFile, "audio device state");
    // Without a device type the state is treated as absent, and the default device is opened
    // instead.
    if (state == nullptr || state->getStringAttribute ("deviceType").isEmpty())
        return {};
    // Any one of the three names is enough: a state that sets only audioOutputDeviceName is
    // returned.
    for (auto* name : {"audioDeviceName", "audioOutputDeviceName", "audioInputDeviceName"})
        if (state->getStringAttribute (name).isNotEmpty())
            return state;
    return {};
}

void openAudioDevice (juce::AudioDeviceManager& manager, const juce::File& stateFile)
{
    const auto state = readSavedDeviceState (stateFile);
    if (state == nullptr)
    {
        openDefaultDevice (manager);
        return;
    }

    // The saved request twice, then the default device.
    auto error = manager.initialise (numInputChannels, numOutputChannels, state.get(), false, {}, nullptr);
    if (error.isEmpty())
        return;

    logFramedBlock (
        error,
        "Retrying - if the device specified fails to open, then a default device will be used instead");
    error = manager.initialise (numInputChannels, numOutputChannels, state.get(), false, {}, nullptr);
    if (error.isEmpty())
        return;

    logFramedBlock (error, "The default device will be used instead");
    // If the default device also fails, openDefaultDevice logs its own framed block.
    openDefaultDevice (manager);
}

juce::AudioDeviceManager* getSharedAudioDeviceManager()
{
    if (sharedManager != nullptr)
        return sharedManager.get();

    // Stored before opening, so that calls made while it opens (the report) get this manager.
    sharedManager = std::make_unique<juce::AudioDeviceManager>();
    auto& manager = *sharedManager;
    openAudioDevice (manager, PellmixSettings::getDeviceStateFile());
    // This no-argument overload calls getSharedAudioDeviceManager, which now finds sharedManager
    // set and returns it rather than creating another.
    logAudioDeviceInfo();
    return &manager;
}

juce::AudioDeviceManager* getExistingSharedAudioDeviceManager()
{
    return sharedManager.get();
}

void deleteSharedAudioDeviceManager()
{
    // Emptied before deletion: nothing reached from the manager's destructor sees a dying manager.
    auto manager = std::move (sharedManager);
    // Destroys the manager, which closes its device.
    manager.reset();
}

void logAudioDeviceInfo()
{
    // Creates and opens the manager when none exists yet.
    logAudioDeviceInfo (*getSharedAudioDeviceManager());
}

void logAudioDeviceInfo (juce::AudioDeviceManager& manager)
{
    juce::Logger::writeToLog (separatorLine);

    auto* type = manager.getCurrentDeviceTypeObject();
    juce::Logger::writeToLog ("Current audio device type: " +
                              (type != nullptr ? type->getTypeName() : juce::String ("<none>")));

    auto* device = manager.getCurrentAudioDevice();
    // With no device open, the report ends after the type line.
    if (device == nullptr)
    {
        juce::Logger::writeToLog ("No audio device open");
        return;
    }

    juce::Logger::writeToLog ("Current audio device: " + device->getName().quoted());
    juce::Logger::writeToLog ("Sample rate: " + juce::String (device->getCurrentSampleRate()) + " Hz");
    juce::Logger::writeToLog ("Block size: " + juce::String (device->getCurrentBufferSizeSamples()) +
                              " samples");
    juce::Logger::writeToLog ("Bit depth: " + juce::String (device->getCurrentBitDepth()));
    juce::Logger::writeToLog ("Input channel names: " + device->getInputChannelNames().joinIntoString (", "));
    juce::Logger::writeToLog ("Active input channels: " +
                              channelMaskToString (device->getActiveInputChannels()));
    juce::Logger::writeToLog ("Output channel names: " +
                              device->getOutputChannelNames().joinIntoString (", "));
    juce::Logger::writeToLog ("Active output channels: " +
                              channelMaskToString (device->getActiveOutputChannels()));
}

juce::String channelMaskToString (const juce::BigInteger& mask)
{
    juce::StringArray indexes;
    // For a mask with bits 0, 1 and 3 set this gives "0, 1, 3". An empty mask has highest bit -1,
    // so the loop does not run and the result is empty.
    for (int i = 0; i <= mask.getHighestBit(); ++i)
        if (mask[i])
            indexes.add (juce::String (i));
    return indexes.joinIntoString (", ");
}
