/*
 * Builds the main window's content, owns its panels, and keeps them in step with the configuration
 * and the audio device. The constructor creates the children and the bypass button, then adds this
 * as a key, configuration and timer listener, and creates a device watcher whose hooks pause the
 * player and read its block count. The once-a-second timer stores whether an output device is
 * ready and shows the capture window when the capture hand-off asks for it. The destructor stops
 * every callback before releasing the children.
 */
#include "app/MainContentComponent.h"

#include "BinaryData.h"
#include "app/PellmixDeviceWatcher.h"
#include "ui/PellmixPictures.h"
#include "settings/SharedAudioDeviceManager.h"
#include "ui/PellmixCapture.h"
#include "ui/PellmixExportBlock.h"
#include "ui/PellmixIrPanel.h"
#include "ui/PellmixLookAndFeel.h"
#include "ui/PellmixPlayer.h"

MainContentComponent::MainContentComponent()
{
    setLookAndFeel (PellmixLookAndFeel::getInstance());
    // Created before tooltipsChanged runs below, because that call dereferences it.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayOnMs);

    irPanel = std::make_unique<PellmixIrPanel>();
    addAndMakeVisible (irPanel.get());
    player = std::make_unique<PellmixPlayer>();
    addAndMakeVisible (player.get());
    exportBlock = std::make_unique<PellmixExportBlock>();
    addAndMakeVisible (exportBlock.get());
    captureWindow = std::make_unique<PellmixCapture>();
    // Added hidden; timerCallback shows it only while the capture hand-off says the window is
    // shown.
    addChildComponent (captureWindow.get());

    auto* config = PellmixConfig::getInstance();
    tooltipsChanged (config->toolTip);

    background = PELLMIX_PICTURE (main_background_png);

    bypassButton = std::make_unique<juce::ImageButton> (juce::String());
    addAndMakeVisible (bypassButton.get());
    bypassButton->addListener (this);
    bypassButton->setTooltip ("Bypass the Vantrel process");
    // Needs bypassButton to exist already, since it sets that button's faces.
    processingChanged (true); // the window is built with processing on

    // The space key reaches keyPressed whether this, the player, its lists or its sliders has the
    // focus.
    for (auto* c :
         {(juce::Component*)this, (juce::Component*)player.get(), (juce::Component*)player->sourceList.get(),
          (juce::Component*)player->targetList.get(), (juce::Component*)player->sourceProgressSlider.get(),
          (juce::Component*)player->targetProgressSlider.get()})
        c->addKeyListener (this);

    // A device that went away plays nothing: the player shows it paused, and Play resumes it once
    // the device is back. A capture under way stops, and its box tells the user of the loss. The
    // player's callback is the heartbeat: a device that runs calls it for every block.
    deviceWatcher = std::make_unique<PellmixDeviceWatcher> (
        *getSharedAudioDeviceManager(),
        [this]
        {
            if (player->transportState == PellmixPlayer::playing)
                player->transportAction (PellmixPlayer::pauseAction);
            // True means the capture window's box already told the user, so the watcher shows no
            // box of its own.
            return captureWindow->tellOfLostDevice();
        },
        [this] { return player->audioSourcePlayer.getBlockCount(); });

    // Registered only after every child exists, since the callbacks touch bypassButton and
    // tooltipWindow.
    config->addListener (this);
    startTimer (timerIntervalMs);
    setSize (contentWidth, contentHeight);
}

MainContentComponent::~MainContentComponent()
{
    // The listener and both timers stop before the watcher, whose hooks use player and
    // captureWindow, and before the children go, so no callback reaches a freed member.
    PellmixConfig::getInstance()->removeListener (this);
    stopTimer();
    deviceWatcher.reset();
    irPanel.reset();
    player.reset();
    exportBlock.reset();
    captureWindow.reset();
    bypassButton.reset();
    tooltipWindow.reset();
    setLookAndFeel (nullptr);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);
}

void MainContentComponent::resized()
{
    player->setTopLeftPosition (38, 38);
    irPanel->setTopLeftPosition (38, 158);
    exportBlock->setTopLeftPosition (38, 638);
    captureWindow->setTopLeftPosition (398, 228);
    bypassButton->setBounds (1110, 7, 109, 24);
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false passes every other key on to the focused component.
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    // Any state other than playing, such as paused or stopped, plays; playing pauses.
    player->transportAction (player->transportState != PellmixPlayer::playing ? PellmixPlayer::playAction
                                                                              : PellmixPlayer::pauseAction);
    return true;
}

void MainContentComponent::timerCallback()
{
    auto* config = PellmixConfig::getInstance();
    auto* device = getSharedAudioDeviceManager()->getCurrentAudioDevice();
    // A device with no output channels, such as an input-only one, counts as not ready.
    const bool ready = device != nullptr && !device->getOutputChannelNames().isEmpty();
    config->audioDeviceReady = ready ? 1 : 0;
    captureWindow->setVisible (config->captureHandOff.isWindowShown());
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button != bypassButton.get())
        return;

    auto* config = PellmixConfig::getInstance();
    // Flips the stored flag; the notification reaches every configuration listener, this one's
    // processingChanged included, which swaps the button faces.
    const bool on = !config->processingEnabled.load();
    config->processingEnabled = on;
    config->notifyProcessingChanged (on);
}

void MainContentComponent::processingChanged (bool processingOn)
{
    const auto normal = processingOn ? PELLMIX_PICTURE (bypass_on_png) : PELLMIX_PICTURE (bypass_off_png);
    const auto pressed =
        processingOn ? PELLMIX_PICTURE (bypass_on_pressed_png) : PELLMIX_PICTURE (bypass_off_pressed_png);
    // The same picture serves as the normal and the hover face; only the pressed face differs.
    setButtonFaces (*bypassButton, normal, normal, pressed, fadingFaces);
}

void MainContentComponent::tooltipsChanged (bool tooltipsOn)
{
    // Off sets a delay of 9999999 ms, about 2.8 hours, so in practice no tip appears.
    tooltipWindow->setMillisecondsBeforeTipAppears (tooltipsOn ? tooltipDelayOnMs : tooltipDelayOffMs);
}

void MainContentComponent::colourSettingChanged (int) {}
