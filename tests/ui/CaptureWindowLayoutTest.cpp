// The capture window as built: its children in their order, places, names, texts and looks, the
// close button's pictures, the meters' modes and timers, and the background picture drawn
// unscaled from the top-left corner.
#include "BinaryData.h"
#include "ui/PellmixPictures.h"
#include "UiTestSupport.h"
#include "ui/PellmixCapture.h"

using ui_test::differingPixels;

// Builds a PellmixCapture under the process's virtual display and the JACK and configuration
// environment of ui_test::ConfigEnvironment, which must have a config before any window is made.
// The first test reads the built window back through its getters: its bounds and timer, a table of
// expected children compared in child-index order, the button colours, the meters' modes, and the
// close button's pictures and the title band compared pixel for pixel with differingPixels. The
// second test deletes the shared device manager before the window and checks that the window's
// destruction neither brings a manager back nor leaves its capture folder behind.
TEST (CaptureWindowLayout, ChildrenPicturesAndMetersAsBuilt)
{
    ASSERT_TRUE (ui_test::processDisplay().started());
    ui_test::ConfigEnvironment env;
    // A null config means setup failed; the JACK log is printed to show why.
    ASSERT_NE (env.config, nullptr) << env.jack.logText();
    PellmixCapture capture;

    EXPECT_EQ (capture.getBounds(), juce::Rectangle<int> (0, 0, 471, 172));
    EXPECT_EQ (capture.getTimerInterval(), PellmixCapture::fastTimerMs);
    EXPECT_EQ (capture.getRun().getState(), PellmixCaptureRun::State::idle);

    struct Child
    {
        juce::Component* component;
        const char* name;
        const char* text; // nullptr: not a button or label
        juce::Rectangle<int> bounds;
        bool visible;
    };
    // Rows must follow the window's child order, because row i is compared with getChildComponent
    // (i).
    const Child children[] = {
        {&capture.getToneButton(), "Play test signal", "Play test signal", {54, 94, 100, 24}, true},
        {&capture.getCaptureButton(), "Start capture", "Start capture", {54, 129, 100, 24}, true},
        {&capture.getExtractionButton(), "Extraction", "Extraction", {10, 10, 100, 24}, false},
        {&capture.getInputMeter(), "", nullptr, {169, 99, 300, 16}, true},
        {&capture.getProgressMeter(), "", nullptr, {169, 133, 300, 16}, false},
        {&capture.getDeviceLabel(), "Audio device label", "Audio device : ", {55, 50, 375, 24}, true},
        {&capture.getStatusLabel(), "", "", {169, 148, 192, 24}, true},
        {&capture.getInputLevelLabel(), "Input level label", "Input level : ", {169, 79, 260, 24}, true},
        {&capture.getMaxLabel(), "Max label", "Max : ", {362, 75, 100, 24}, false},
        {&capture.getProgressLabel(), "Progress label", "Progress : ", {169, 114, 260, 24}, false},
        {&capture.getCloseButton(), "", nullptr, {402, 43, 30, 22}, true},
    };
    // ASSERT rather than EXPECT, so the loop never asks for a child index that does not exist.
    ASSERT_EQ (capture.getNumChildComponents(), (int)std::size (children));
    for (int i = 0; i < (int)std::size (children); ++i)
    {
        const auto& c = children[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (capture.getChildComponent (i), c.component);
        EXPECT_EQ (c.component->getName(), c.name);
        EXPECT_EQ (c.component->getBounds(), c.bounds);
        // Nothing is cut by the panel's edges.
        EXPECT_TRUE (capture.getLocalBounds().contains (c.bounds));
        EXPECT_EQ (c.component->isVisible(), c.visible);
        // Text is checked only for TextButtons and Labels; rows whose text is nullptr are meant to
        // be neither.
        if (auto* button = dynamic_cast<juce::TextButton*> (c.component))
        {
            EXPECT_EQ (button->getButtonText(), c.text);
        }
        if (auto* label = dynamic_cast<juce::Label*> (c.component))
        {
            EXPECT_EQ (label->getText(), c.text);
        }
    }
    for (auto* b : {&capture.getToneButton(), &capture.getCaptureButton()})
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (capture.getDeviceLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (capture.getStatusLabel().getJustificationType(), juce::Justification::centred);

    EXPECT_TRUE (capture.getInputMeter().isDbMode());
    EXPECT_EQ (capture.getInputMeter().getReadout(), "-96 dB");
    // The input meter refreshes every 30 ms and the progress meter every 200 ms.
    EXPECT_EQ (capture.getInputMeter().getTimerInterval(), 30);
    EXPECT_FALSE (capture.getProgressMeter().isDbMode());
    EXPECT_EQ (capture.getProgressMeter().getLevel(), 0.0);
    EXPECT_EQ (capture.getProgressMeter().getTimerInterval(), 200);

    auto& close = capture.getCloseButton();
    const struct
    {
        juce::Image shown, expected;
    } looks[] = {
        {close.getNormalImage(), PELLMIX_PICTURE (close_normal_png)},
        {close.getOverImage(), PELLMIX_PICTURE (close_over_png)},
        {close.getDownImage(), PELLMIX_PICTURE (close_pressed_png)},
    };
    for (const auto& look : looks)
    {
        // The pictures are 20 by 20, smaller than the 30 by 22 button that shows them.
        EXPECT_EQ (look.expected.getBounds(), juce::Rectangle<int> (20, 20));
        EXPECT_EQ (differingPixels (look.shown, look.expected), 0);
    }

    // White under the picture, which shows unscaled from the top-left corner; the title band has
    // no child over it.
    const auto background = PELLMIX_PICTURE (capture_background_png);
    // The picture (473 by 200) is larger than the window (471 by 172), so unscaled drawing from
    // the corner shows only its top-left part.
    ASSERT_EQ (background.getBounds(), juce::Rectangle<int> (473, 200));
    const auto drawn = ui_test::snapshot (capture);
    const juce::Rectangle<int> band (0, 0, 471, 40);
    // The band is 40 px tall. The only child inside it, Extraction at y 10, is hidden, and the
    // close button starts at y 43, so the band must show the picture unchanged.
    EXPECT_EQ (differingPixels (drawn.getClippedImage (band), background.getClippedImage (band)), 0);
}

TEST (CaptureWindowLayout, DestroyedAfterTheDeviceManagerItMakesNoNewOne)
{
    ASSERT_TRUE (ui_test::processDisplay().started());
    ui_test::ConfigEnvironment env;
    ASSERT_NE (env.config, nullptr) << env.jack.logText();
    auto capture = std::make_unique<PellmixCapture>();
    // request (0) lets the window start work, as it does when shown for a session.
    env.config->captureHandOff.request (0); // the window shows for a session: it may start
    // A tone played and stopped: the window has its folder of capture files.
    capture->buttonClicked (&capture->getToneButton());
    capture->buttonClicked (&capture->getToneButton());
    const auto files = capture->getCaptureFolder();
    ASSERT_TRUE (files.getChildFile ("sinustest.wav").existsAsFile());

    // The manager goes first, so the window's destruction must not call anything that would make a
    // new one; getExistingSharedAudioDeviceManager reports that without creating one.
    deleteSharedAudioDeviceManager();
    capture.reset();
    EXPECT_EQ (getExistingSharedAudioDeviceManager(), nullptr);
    EXPECT_FALSE (files.exists()) << "the temporary files still go";
}
