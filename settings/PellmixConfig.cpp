/*
 * A single process-wide object holds the display colours, the project, the settings, the log and
 * the audio preview thread, and tells registered listeners when colours, tooltips, processing or
 * the configuration change. Building it opens the log first, then sets defaults: the shared audio
 * device manager is fetched, the colours and eight empty IR slots are filled, the engine is
 * initialised, stored settings are loaded, audio formats are registered and the preview thread is
 * started. Listeners are added and removed under a lock, while notifications assert the message
 * thread. Audio settings are saved by copying the device manager's current setup into the settings
 * and storing its state XML.
 */
#include "settings/PellmixConfig.h"

#include "engine/PellmixInputFile.h"
#include "engine/PellmixThreadCheck.h"
#include "settings/PellmixLogFile.h"
#include "settings/PellmixStoredFile.h"
#include "settings/SharedAudioDeviceManager.h"

// A function-local static is built on the first call only and destroyed at program exit.
PellmixConfig* PellmixConfig::getInstance()
{
    static PellmixConfig instance;
    return &instance;
}

PellmixConfig::PellmixConfig()
    : settings (this)
{
    // The log is cut to its last 128 kB and opened: only a regular file, or none yet (a pipe
    // would block the open, a device would be read and written as if it were the log).
    const auto log = settings.productFolder.getChildFile ("VantrelMelvane.log");
    if (log.exists() && !PellmixInputFile::isRegularFile (log))
        juce::Logger::writeToLog ("The log is not a regular file and is not used: " + log.getFullPathName());
    else if (settings.productFolder.hasWriteAccess())
    {
        logFile = std::make_unique<juce::File> (log);
        logger = PellmixLogFile::open (*logFile, "Vantrel Melvane", PellmixLogFile::maxBytes);
        // From here on juce::Logger::writeToLog goes to the file; the refusal message above goes
        // to whatever logger was current before.
        juce::Logger::setCurrentLogger (logger.get());
    }

    setDefaults();
    audioDeviceReady = 0;
}

PellmixConfig::~PellmixConfig()
{
    // The current logger is cleared before the logger it points to is destroyed, so no later
    // writeToLog reaches a freed logger.
    juce::Logger::setCurrentLogger (nullptr);
    logger.reset();
    logFile.reset();
    menu.reset();
}

// Indices 0 to 7 have defaults; any other index gives a default-constructed colour.
juce::Colour PellmixConfig::getDefaultColour (int colourIndex)
{
    switch (colourIndex)
    {
        case 0:
            return juce::Colours::yellow;
        case 1:
            return juce::Colours::red;
        case 2:
            return juce::Colours::blue;
        case 3:
            return juce::Colour (135, 102, 184);
        case 4:
            return juce::Colours::white;
        case 5:
            return juce::Colours::green;
        case 6:
            return juce::Colours::black;
        case 7:
            return juce::Colours::darkgrey.darker (0.8f);
        default:
            return {};
    }
}

juce::Colour* PellmixConfig::getColourByIndex (int colourIndex)
{
    // The order here must match the cases of getDefaultColour: index 3 is targetColour, whose
    // default is (135, 102, 184).
    juce::Colour* colours[numColours] = {&inputColour, &outputColour, &sourceColour, &targetColour,
                                         &irColour,    &gainColour,   &bgColour,     &gridColour};
    return juce::isPositiveAndBelow (colourIndex, numColours) ? colours[colourIndex] : nullptr;
}

void PellmixConfig::setDefaults()
{
    getSharedAudioDeviceManager();

    // i stays below numColours, so getColourByIndex never returns null here.
    for (int i = 0; i < numColours; ++i)
        *getColourByIndex (i) = getDefaultColour (i);

    project.eqOn = true;
    processingEnabled = true;
    std::fill (std::begin (project.eqGainsDb), std::end (project.eqGainsDb), 0.0f);

    // Argument order is path, solo, mute, length, offset, phase, invert, gain: eight slots with no
    // file, length 1792, offset 0, phase 0, gain 0 dB, none soloed, muted or inverted.
    for (int slot = 0; slot < 8; ++slot)
        project.addIrRecord ({}, false, false, 1792, 0, 0.0f, false, 0.0f);

    // settings.load() comes after the defaults above are set.
    engine.initialise();
    settings.load();
    formatManager.registerBasicFormats();
    previewThread.startThread (juce::Thread::Priority::low);
}

bool PellmixConfig::hasOutputDevice() const
{
    // An empty output device name counts as no output device.
    return getSharedAudioDeviceManager()->getAudioDeviceSetup().outputDeviceName.isNotEmpty();
}

void PellmixConfig::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    if (listener != nullptr)
        listeners.add (listener);
}

void PellmixConfig::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

void PellmixConfig::notifyProcessingChanged (bool processingOn)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    listeners.call ([processingOn] (Listener& l) { l.processingChanged (processingOn); });
}

void PellmixConfig::notifyColourChanged (int colourIndex)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    listeners.call ([colourIndex] (Listener& l) { l.colourSettingChanged (colourIndex); });
}

void PellmixConfig::notifyTooltipsChanged (bool tooltipsOn)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    listeners.call ([tooltipsOn] (Listener& l) { l.tooltipsChanged (tooltipsOn); });
}

void PellmixConfig::resetColours()
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    for (int i = 0; i < numColours; ++i)
        *getColourByIndex (i) = getDefaultColour (i);

    // Every colour is reset before any listener is told, so the first callback already sees all
    // eight defaults.
    for (int i = 0; i < numColours; ++i)
        notifyColourChanged (i);
}

void PellmixConfig::toggleTooltips()
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    toolTip = !toolTip;
    notifyTooltipsChanged (toolTip);
}

void PellmixConfig::handleAsyncUpdate()
{
    listeners.call ([] (Listener& l) { l.configChanged(); });
}

void PellmixConfig::saveAudioSettings()
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    auto* deviceManager = getSharedAudioDeviceManager();
    auto setup = deviceManager->getAudioDeviceSetup();

    // The rate is truncated to an int, e.g. 44100.0 becomes 44100.
    settings.sampleRate = static_cast<int> (setup.sampleRate);
    settings.bufferSize = setup.bufferSize;
    settings.audioOutput = setup.outputDeviceName;
    settings.audioInput = setup.inputDeviceName;
    settings.inputChannels = setup.inputChannels;
    settings.outputChannels = setup.outputChannels;
    settings.type = deviceManager->getCurrentAudioDeviceType();
    settings.save(); // a failure is logged

    // With no explicitly chosen device there is no state to keep, and a choice that opened no
    // device is no state to start from: an older file stays in place.
    if (deviceManager->getCurrentAudioDevice() == nullptr)
        return;
    // createStateXml can return null, in which case nothing is written.
    if (auto state = deviceManager->createStateXml())
        PellmixStoredFile::write (*state, PellmixSettings::getDeviceStateFile(), "audio device state");
}

// On failure `why`, when given, receives the reason the file could not be read or parsed.
bool PellmixConfig::loadProject (const juce::File& file, XmlFileProblem* why)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    return project.load (file, why);
}

bool PellmixConfig::saveProject (const juce::File& file)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    return project.save (file);
}
