/*
 * Implements the IR slot editor: the constructor builds the buttons, knobs and labels hidden and
 * lets showLook reveal them, user actions write the slot's project record before touching the
 * engine, and the timer tick pulls in marked records and finished captures, picks the look and
 * redraws the curves when the slot's analysis is newer than the one drawn. Paint draws only stored
 * state: the background for the current look and one of three stored curves. Blocks are bound to a
 * slot by setSlotIndex; until then the index is -1 and slider changes are ignored.
 */
#include "ui/PellmixIrBlock.h"

#include "BinaryData.h"
#include "engine/PellmixThreadCheck.h"
#include "settings/SharedAudioDeviceManager.h"
#include "ui/PellmixFileChooser.h"
#include "ui/PellmixLookAndFeel.h"
#include "ui/PellmixPictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Every block reaches settings, engine and project through this one shared instance, so all blocks
// read and write the same records and the same engine.
PellmixConfig& config()
{
    return *PellmixConfig::getInstance();
}

PellmixEngine& engine()
{
    return config().engine;
}

PellmixProject& project()
{
    return config().project;
}

// The button has no faces yet; the caller adds it as a hidden child and gives it faces, and the
// block itself handles its clicks.
std::unique_ptr<juce::ImageButton> makeButton (juce::Button::Listener& listener, const juce::String& tooltip)
{
    auto button = std::make_unique<juce::ImageButton> (juce::String());
    button->addListener (&listener);
    button->setTooltip (tooltip);
    return button;
}

// The slider gets the caller's text box position with a 30 x 15 box that stays editable (read-only
// is false).
std::unique_ptr<PellmixSlider> makeSlider (juce::Slider::SliderStyle style,
                                           juce::Slider::TextEntryBoxPosition box, const juce::String& name,
                                           juce::Slider::Listener& listener, const juce::String& tooltip)
{
    auto slider = std::make_unique<PellmixSlider> (style, box);
    // Rotary knobs turn by vertical drag rather than by circling the mouse.
    if (style == juce::Slider::Rotary)
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setName (name);
    slider->addListener (&listener);
    slider->setTooltip (tooltip);
    slider->setTextBoxStyle (box, false, 30, 15);
    return slider;
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (label->getFont().withHeight (14.0f));
    return label;
}

// Only NaN is replaced; infinite values pass through and are later held to the plot rows by the
// clamp in paint.
float finiteOrZero (float v)
{
    return std::isnan (v) ? 0.0f : v;
}
} // namespace

PellmixIrBlock::PellmixIrBlock()
{
    setLookAndFeel (PellmixLookAndFeel::getInstance());

    muteButton = makeButton (*this, "Mute");
    soloButton = makeButton (*this, "Solo");
    captureButton = makeButton (*this, "Show Capture Window");
    timePlotButton = makeButton (*this, "Show Time domain IR plot");
    frequencyPlotButton = makeButton (*this, "Show Frequency domain IR plot");
    phasePlotButton = makeButton (*this, "Show IR Phase");
    removeButton = makeButton (*this, "Remove IR");
    invertButton = makeButton (*this, "Invert phase");
    // Added hidden: showLook decides which of these are visible for the current look.
    for (auto* b : {muteButton.get(), soloButton.get(), captureButton.get(), timePlotButton.get(),
                    frequencyPlotButton.get(), phasePlotButton.get(), removeButton.get(), invertButton.get()})
        addChildComponent (b);

    setMuteLook (false);
    setSoloLook (false);
    const auto capture = PELLMIX_PICTURE (ir_capture_png);
    setButtonFaces (*captureButton, capture, fadingFaces);
    setButtonFaces (*removeButton, PELLMIX_PICTURE (remove_png), PELLMIX_PICTURE (remove_over_png),
                    PELLMIX_PICTURE (remove_pressed_png), fadingFaces);
    setInvertLook (false);
    // Time plot is the initial selection, so all three selector faces are set here.
    setPlotMode (0);

    irLabel = makeLabel ("IR Label", "No audio file selected");
    addAndMakeVisible (irLabel.get());

    phaseSlider = makeSlider (juce::Slider::Rotary, juce::Slider::TextBoxRight, "Rotary Slider Phase", *this,
                              "IR phase offset");
    phaseSlider->setRange (PellmixRanges::phaseMin, PellmixRanges::phaseMax, (double)0.1f);
    phaseSlider->setValue (0.0, juce::sendNotificationAsync);
    phaseLabel = makeLabel ("Phase Label", "Phase");

    gainSlider = makeSlider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow, "Ir Gain Slider",
                             *this, "IR volume");
    gainSlider->setRange (PellmixRanges::gainMinDb, PellmixRanges::gainMaxDb, 1.0);

    offsetSlider = makeSlider (juce::Slider::Rotary, juce::Slider::TextBoxRight, "Rotary Slider Offset",
                               *this, "IR start offset (samples)");
    // Starts at -2047..2047 for the default 2048; fitOffsetKnobToSlot widens the top once an IR's
    // length is known.
    offsetSlider->setRange (1 - maxLength, maxLength - 1, 1.0);
    offsetSlider->setValue (0.0, juce::sendNotificationAsync);
    offsetLabel = makeLabel ("Offset Label", "Offset");

    lengthSlider = makeSlider (juce::Slider::Rotary, juce::Slider::TextBoxRight, "Rotary Slider Length",
                               *this, "IR length (samples)");
    // Lengths run from 1 to maxLength samples; the knob starts at the full length.
    lengthSlider->setRange (1.0, maxLength, 1.0);
    lengthSlider->setValue (maxLength, juce::sendNotificationAsync);
    lengthLabel = makeLabel ("Length Label", "Length");

    for (auto* c : std::initializer_list<juce::Component*>{
             phaseSlider.get(), phaseLabel.get(), gainSlider.get(), offsetSlider.get(), offsetLabel.get(),
             lengthSlider.get(), lengthLabel.get()})
        addChildComponent (c);

    backgroundImage = PELLMIX_PICTURE (ir_block_background_jpg);
    emptyBackgroundImage = PELLMIX_PICTURE (ir_block_empty_background_jpg);
    dropImage = PELLMIX_PICTURE (ir_drop_png);
    // A block starts empty; its first paint shows the empty look whole (the capture key too), before
    // its timer first looks at the slot.
    showLook (Look::empty);
    // Registered so colourSettingChanged can repaint the curve when its colour changes.
    config().addListener (this);
    startTimer (timerIntervalMs);
    setSize (blockWidth, blockHeight);
}

PellmixIrBlock::~PellmixIrBlock()
{
    // The timer and the configuration listener go first so no tick or colour callback reaches
    // children that are being reset below.
    stopTimer();
    config().removeListener (this);
    for (auto* s : {gainSlider.get(), lengthSlider.get(), phaseSlider.get(), offsetSlider.get()})
        s->removeListener (this);
    irLabel.reset();
    lengthSlider.reset();
    offsetSlider.reset();
    gainSlider.reset();
    phaseSlider.reset();
    offsetLabel.reset();
    lengthLabel.reset();
    phaseLabel.reset();
    captureButton.reset();
    timePlotButton.reset();
    frequencyPlotButton.reset();
    phasePlotButton.reset();
    muteButton.reset();
    soloButton.reset();
    removeButton.reset();
    invertButton.reset();
    // The look-and-feel is released last, after every child that drew with it.
    setLookAndFeel (nullptr);
}

void PellmixIrBlock::setSlotIndex (int slot)
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    slotIndex = slot;
    // A newly bound slot starts with no file, so the next tick shows the empty look and leaves the
    // blend if the engine still held something.
    project().setIrPath (slotIndex, juce::File());
}

PellmixIrRecord PellmixIrBlock::record() const
{
    const auto& records = project().irRecords;
    // An unbound block (index -1) or an index past the records gets a default record, which names
    // no file.
    return juce::isPositiveAndBelow (slotIndex, records.size()) ? records[slotIndex] : PellmixIrRecord{};
}

bool PellmixIrBlock::slotHasFile() const
{
    // Both an empty path and a path whose file has since disappeared count as no file.
    const auto path = record().path;
    return path != juce::File() && path.existsAsFile();
}

//==============================================================================
PellmixIrBlock::LoadResult PellmixIrBlock::reloadAndBlend()
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    return loadAndBlend (nullptr);
}

PellmixIrBlock::LoadResult PellmixIrBlock::loadAndBlend (PellmixEngine::PreparedIr* prepared)
{
    // Nothing reaches the engine when there is no file; the caller decides whether that matters.
    if (!slotHasFile())
        return LoadResult::noFile;

    const auto r = record();
    // A prepared IR (read beforehand by prepareIrs) is handed over instead of reading the file
    // again.
    const bool read =
        prepared != nullptr ? engine().loadPreparedIr (*prepared) : engine().loadIr (slotIndex, r.path);
    // Parameters and blend are applied even after a failed read, so the slot's previous IR is
    // shaped with the record's current settings.
    engine().setIrParameters (slotIndex, r.length, r.offset, r.phase, r.invert, r.gain);
    // Unlike blendWithoutNewGains this passes the project's EQ gains, so a fresh load also picks
    // up the current EQ.
    engine().blend (project().eqGainsDb, true, project().eqOn);
    return read ? LoadResult::loaded : LoadResult::unreadable;
}

void PellmixIrBlock::applyParametersAndBlend()
{
    PELLMIX_ASSERT_MESSAGE_THREAD();
    const auto r = record();
    engine().setIrParameters (slotIndex, r.length, r.offset, r.phase, r.invert, r.gain);
    blendWithoutNewGains();
}

void PellmixIrBlock::blendWithoutNewGains()
{
    // Passes no gains, so the blend keeps whatever EQ gains the engine already holds.
    engine().blend (nullptr, false, project().eqOn);
}

void PellmixIrBlock::takeFile (const juce::File& file)
{
    // Kept before the record is overwritten, because reloadAndBlend reads the path from the record
    // and a failure must put the old one back.
    const auto previous = record().path;
    project().setIrPath (slotIndex, file);
    if (reloadAndBlend() == LoadResult::loaded)
        return;

    // A file that vanished since it was chosen, an empty file, a folder or one the readers
    // refuse: the engine kept the slot's IR, the record gets its path back, and the user is
    // told why nothing changed.
    project().setIrPath (slotIndex, previous);
    reportUnreadable (file);
}

void PellmixIrBlock::reportUnreadable (const juce::File& file)
{
    // Asynchronous, so a caller inside a timer tick or a click handler is not held while the box
    // is open.
    juce::AlertWindow::showMessageBoxAsync (juce::AlertWindow::WarningIcon, "Load IR",
                                            "The IR file could not be read:\n" + file.getFullPathName());
}

//==============================================================================
bool PellmixIrBlock::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every drag is accepted so that a wrong file type reaches filesDropped and gets an
    // explanation instead of a refused drop.
    return true;
}

void PellmixIrBlock::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;

    // Only the first dropped file is taken; any others are ignored.
    const juce::File file (files[0]);
    if (file.hasFileExtension (acceptedExtensions))
        takeFile (file);
    else
        juce::AlertWindow::showMessageBox (juce::AlertWindow::InfoIcon, "Info",
                                           "The IR must be either in vir, aiff or wav format.");
}

void PellmixIrBlock::mouseUp (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Load Impulse file");
    menu.addItem (2, "Capture Impulse");
    // show() returns 0 when the menu is dismissed, which matches neither branch.
    const int chosen = menu.show();

    if (chosen == 1)
    {
        const auto files = PellmixFileChooser::choose (
            {"Select the folder", config().settings.impulsesFolder, "*.wav;*.aif;*.vir"});
        if (!files.isEmpty())
            takeFile (files.getFirst());
    }
    else if (chosen == 2)
    {
        requestCapture();
    }
}

void PellmixIrBlock::requestCapture()
{
    // Without a device that has input channels the request is dropped silently and the block stays
    // empty.
    auto* device = getSharedAudioDeviceManager()->getCurrentAudioDevice();
    if (device == nullptr || device->getInputChannelNames().isEmpty())
        return;

    // Whether the block then shows capturing or waiting is decided by the hand-off and read at the
    // next tick.
    config().captureHandOff.request (slotIndex);
}

//==============================================================================
void PellmixIrBlock::sliderValueChanged (juce::Slider*)
{
    // An unbound block has no record to write.
    if (slotIndex == -1)
        return;

    auto& p = project();
    // All four knobs are written whichever one moved; offset and length are truncated to whole
    // samples.
    p.setIrGain (slotIndex, (float)gainSlider->getValue());
    p.setIrOffset (slotIndex, (int)offsetSlider->getValue());
    p.setIrLength (slotIndex, (int)lengthSlider->getValue());
    p.setIrPhase (slotIndex, (float)phaseSlider->getValue());
    // Without a file the values stay in the record and take effect when a file is loaded.
    if (slotHasFile())
        applyParametersAndBlend();
}

void PellmixIrBlock::buttonClicked (juce::Button* button)
{
    auto& p = project();
    if (button == invertButton.get())
    {
        // Invert reloads the file, while mute and solo only flip engine flags and reblend; with
        // the file gone the reload returns noFile and nothing is reported.
        const bool inverted = !record().invert;
        p.setIrInvert (slotIndex, inverted);
        setInvertLook (inverted);
        if (reloadAndBlend() == LoadResult::unreadable)
            reportUnreadable (record().path);
    }
    else if (button == muteButton.get())
    {
        const bool muted = !record().mute;
        p.setIrMute (slotIndex, muted);
        setMuteLook (muted);
        // The record is read again after the write, so the engine gets the stored value.
        engine().setMute (slotIndex, record().mute);
        blendWithoutNewGains();
    }
    else if (button == soloButton.get())
    {
        const bool soloed = !record().solo;
        p.setIrSolo (slotIndex, soloed);
        setSoloLook (soloed);
        engine().setSolo (slotIndex, record().solo);
        blendWithoutNewGains();
    }
    else if (button == captureButton.get())
    {
        requestCapture();
    }
    else if (button == removeButton.get())
    {
        // The record is cleared before the engine, so the next tick sees no file and shows the
        // empty look without removing the IR a second time.
        p.setIrPath (slotIndex, juce::File());
        engine().removeIr (slotIndex);
        blendWithoutNewGains();
        clearCurves();
        repaint();
    }
    else if (button == timePlotButton.get())
    {
        setPlotMode (0);
    }
    else if (button == frequencyPlotButton.get())
    {
        setPlotMode (1);
    }
    else if (button == phasePlotButton.get())
    {
        setPlotMode (2);
    }
}

// Mode 0 is time, 1 magnitude, 2 phase; exactly the matching selector gets its on face, and paint
// draws nothing for any other value.
void PellmixIrBlock::setPlotMode (int mode)
{
    const auto setSelected =
        [] (juce::ImageButton& b, bool selected, const juce::Image& on, const juce::Image& off)
    {
        const auto& image = selected ? on : off;
        setButtonFaces (b, image, fadingFaces);
    };
    setSelected (*timePlotButton, mode == 0, PELLMIX_PICTURE (plot_time_on_png),
                 PELLMIX_PICTURE (plot_time_off_png));
    setSelected (*frequencyPlotButton, mode == 1, PELLMIX_PICTURE (plot_frequency_on_png),
                 PELLMIX_PICTURE (plot_frequency_off_png));
    setSelected (*phasePlotButton, mode == 2, PELLMIX_PICTURE (plot_phase_on_png),
                 PELLMIX_PICTURE (plot_phase_off_png));
    plotMode = mode;
    repaint();
}

void PellmixIrBlock::setMuteLook (bool muted)
{
    // Normal and hover faces are the same picture; only the pressed face differs.
    if (muted)
        setButtonFaces (*muteButton, PELLMIX_PICTURE (mute_on_png), PELLMIX_PICTURE (mute_on_png),
                        PELLMIX_PICTURE (mute_on_pressed_png), fadingScaledFaces);
    else
        setButtonFaces (*muteButton, PELLMIX_PICTURE (mute_off_png), PELLMIX_PICTURE (mute_off_png),
                        PELLMIX_PICTURE (mute_off_pressed_png), fadingScaledFaces);
}

void PellmixIrBlock::setSoloLook (bool soloed)
{
    if (soloed)
        setButtonFaces (*soloButton, PELLMIX_PICTURE (solo_on_png), PELLMIX_PICTURE (solo_on_png),
                        PELLMIX_PICTURE (solo_on_pressed_png), fadingScaledFaces);
    else
        setButtonFaces (*soloButton, PELLMIX_PICTURE (solo_off_png), PELLMIX_PICTURE (solo_off_png),
                        PELLMIX_PICTURE (solo_off_pressed_png), fadingScaledFaces);
}

void PellmixIrBlock::setInvertLook (bool inverted)
{
    if (inverted)
        setButtonFaces (*invertButton, PELLMIX_PICTURE (invert_inverted_png),
                        PELLMIX_PICTURE (invert_inverted_over_png),
                        PELLMIX_PICTURE (invert_inverted_pressed_png), fadingFaces);
    else
        setButtonFaces (*invertButton, PELLMIX_PICTURE (invert_normal_png),
                        PELLMIX_PICTURE (invert_normal_over_png), PELLMIX_PICTURE (invert_normal_pressed_png),
                        fadingFaces);
}

//==============================================================================
void PellmixIrBlock::timerCallback()
{
    // A project load's marks are handled first, so the look and curves below already reflect the
    // newly taken records.
    if (record().changed)
        takeMarkedRecords();

    for (auto* s : {offsetSlider.get(), gainSlider.get(), lengthSlider.get(), phaseSlider.get()})
        s->setValueShown (false);

    // A capture finished since the last tick is taken before the file check, so its block shows
    // loaded in this same tick.
    completeCapture();

    if (slotHasFile())
    {
        showLook (Look::loaded);
        // The returned array is unused here; the call comes before getChangeTime so the time
        // compared is that of the slot's current analysis.
        engine().getPhases (PellmixEngine::slotSpectrum, slotIndex);
        const auto analysed = engine().getChangeTime (PellmixEngine::slotSpectrum, slotIndex, true);
        // A default lastDrawnTime forces the first draw even if the analysis time is itself the
        // default.
        if (lastDrawnTime < analysed || lastDrawnTime == juce::Time())
            computeCurves();
        return;
    }

    const auto request = config().captureHandOff.requestOf (slotIndex);
    showLook (request == PellmixCaptureHandOff::Request::capturing ? Look::capturing
              : request == PellmixCaptureHandOff::Request::waiting ? Look::waiting
                                                                   : Look::empty);
    // Runs on every tick without a file, so a file deleted from disk also takes its slot out of
    // the sound.
    leaveBlendIfEmpty();
}

void PellmixIrBlock::takeMarkedRecords()
{
    std::vector<PellmixIrBlock*> marked;
    // Siblings come from the parent's children; a block without a parent handles only itself.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* block = dynamic_cast<PellmixIrBlock*> (child);
                block != nullptr && block->record().changed)
                marked.push_back (block);
    // This block joins the list even when the parent scan did not find it, so its own marked
    // record is always taken.
    if (std::find (marked.begin(), marked.end(), this) == marked.end())
        marked.push_back (this);
    // Slot order fixes the order in which records are applied and blended.
    std::sort (marked.begin(), marked.end(),
               [] (const PellmixIrBlock* a, const PellmixIrBlock* b) { return a->slotIndex < b->slotIndex; });

    std::vector<std::pair<int, juce::File>> files;
    for (auto* block : marked)
        if (block->slotHasFile())
            files.emplace_back (block->slotIndex, block->record().path);
    // Only existing files are read here; a marked block whose file is missing gets no prepared
    // entry.
    auto prepared = engine().prepareIrs (files);

    for (auto* block : marked)
    {
        const auto found = std::find_if (prepared.begin(), prepared.end(),
                                         [=] (const auto& p) { return p.slot == block->slotIndex; });
        // No prepared entry means a null pointer: loadAndBlend then reads the file itself or
        // returns noFile. Each block's mark is cleared inside, so the sibling blocks' own ticks
        // skip this work.
        block->takeProjectRecord (found != prepared.end() ? &*found : nullptr);
    }
}

void PellmixIrBlock::takeProjectRecord (PellmixEngine::PreparedIr* prepared)
{
    const auto r = record();
    // dontSendNotification keeps sliderValueChanged from writing a half-updated set of knob values
    // back into the record.
    gainSlider->setValue (r.gain, juce::dontSendNotification);
    lengthSlider->setValue (r.length, juce::dontSendNotification);
    phaseSlider->setValue (r.phase, juce::dontSendNotification);
    offsetSlider->setValue (r.offset, juce::dontSendNotification);
    setMuteLook (r.mute);
    engine().setMute (slotIndex, r.mute);
    setSoloLook (r.solo);
    engine().setSolo (slotIndex, r.solo);
    setInvertLook (r.invert);
    // The mark is cleared before loading, so a failed load is not retried at every tick.
    project().setIrChanged (slotIndex, false);

    const auto result = loadAndBlend (prepared);
    if (result == LoadResult::unreadable)
    {
        // The project names a file the engine cannot read: the slot turns empty rather than
        // showing that name over whatever it held before. The project's load report tells it,
        // with whatever else of the project was not taken as stored, in one box.
        project().setIrPath (slotIndex, juce::File());
        project().noteUnreadableFile (slotIndex, r.path);
    }
    else if (result == LoadResult::loaded)
    {
        // The offset's range follows the IR's length, known only now: the report tells the range
        // and the value that knob, record and slot hold, not those of the load.
        fitOffsetKnobToSlot();
        project().noteOffsetHeld (slotIndex, r.offset, (int)offsetSlider->getMinimum(),
                                  (int)offsetSlider->getMaximum(), record().offset);
    }
}

void PellmixIrBlock::completeCapture()
{
    juce::String path;
    // The hand-off yields this slot's result once; an empty path is ignored.
    if (config().captureHandOff.takeResult (slotIndex, path) && path.isNotEmpty())
        takeFile (juce::File (path));
}

void PellmixIrBlock::leaveBlendIfEmpty()
{
    // A slot whose file is gone (a project load emptied the record, or the file vanished from
    // disk) must not go on sounding while the block shows no file.
    if (slotIndex < 0 || !engine().isLoaded (slotIndex))
        return;
    // Only a slot the engine still holds is removed and reblended, so an idle empty block does no
    // work per tick.
    engine().removeIr (slotIndex);
    blendWithoutNewGains();
    clearCurves();
    repaint();
}

void PellmixIrBlock::showLook (Look newLook)
{
    look = newLook;
    const bool loaded = newLook == Look::loaded;
    // The capture button shows only in the empty look; capturing and waiting show neither it nor
    // the controls, only the label text.
    captureButton->setVisible (newLook == Look::empty);
    for (auto* c : std::initializer_list<juce::Component*>{
             removeButton.get(), invertButton.get(), timePlotButton.get(), frequencyPlotButton.get(),
             phasePlotButton.get(), soloButton.get(), muteButton.get(), gainSlider.get(), lengthSlider.get(),
             offsetSlider.get(), phaseSlider.get(), lengthLabel.get(), offsetLabel.get(), phaseLabel.get()})
        c->setVisible (loaded);

    if (newLook == Look::capturing)
        irLabel->setText ("Capturing ...", juce::dontSendNotification);
    else if (newLook == Look::waiting)
        irLabel->setText ("Waiting ...", juce::dontSendNotification);
    else if (newLook == Look::empty)
        irLabel->setText ("No audio file selected", juce::dontSendNotification);
}

void PellmixIrBlock::computeCurves()
{
    auto& e = engine();
    // Recorded first so the timer's comparison matches exactly the analysis drawn here.
    lastDrawnTime = e.getChangeTime (PellmixEngine::slotSpectrum, slotIndex, true);
    irLabel->setText (record().path.getFileNameWithoutExtension(), juce::dontSendNotification);

    // Here, when the slot's length is known, the offset range follows it; it returns early when
    // the record already fits.
    fitOffsetKnobToSlot();

    const auto& slot = e.getSlot (slotIndex);
    const float* work = slot.getWorkBuffer (0);
    // The 0.1 floor stops quiet IRs from being blown up: with a largest sample of 0.05, points
    // reach at most 20 rather than 40.
    float peak = 0.1f;
    for (int k = 0; k < PellmixIrSlot::workLength; ++k)
        peak = juce::jmax (peak, std::abs (work[k]));
    // With maxLength 2048 and 224 points the step is about 9.14 samples; point 223 averages
    // samples 2038 to 2046.
    const float step = (float)maxLength / (float)numCurvePoints;
    for (int i = 0; i < numCurvePoints; ++i)
    {
        const int s = (int)std::floor ((float)i * step);
        float sum = 0.0f;
        for (int k = 0; k < 9; ++k)
            sum += work[s + k];
        // A run of 9 samples at the peak gives 40, which paint draws 40 rows above the zero line
        // at row 80.
        timeCurve[(size_t)i] = finiteOrZero (40.0f * (sum / 9.0f) / peak);
    }

    const float* phases = e.getPhases (PellmixEngine::slotSpectrum, slotIndex);
    const float* magnitudes = e.getMagnitudes (PellmixEngine::slotSpectrum, slotIndex);
    for (int i = 0; i < numCurvePoints; ++i)
    {
        // Phases are scaled by 8 and magnitudes kept as they are; a missing array gives a flat
        // zero curve.
        phaseCurve[(size_t)i] = phases != nullptr ? finiteOrZero (8.0f * phases[i]) : 0.0f;
        magnitudeCurve[(size_t)i] = magnitudes != nullptr ? finiteOrZero (magnitudes[i]) : 0.0f;
    }
    repaint();
}

void PellmixIrBlock::fitOffsetKnobToSlot()
{
    // For an IR longer than the working length the start offset reaches its last sample.
    const int length = engine().getSlot (slotIndex).getLength();
    // Example: a 5000-sample IR gives -2047..4999; a 1000-sample IR keeps -2047..2047.
    offsetSlider->setRange (1 - maxLength, length >= maxLength ? length - 1 : maxLength - 1, 1.0);

    // The knob shows the record; a record value beyond the new range is pulled inside it, and
    // record and slot follow, so that knob, record and sound agree.
    const int stored = record().offset;
    // Example: a stored offset of 4500 with a 3000-sample IR becomes 2047, and record and slot are
    // reapplied with it.
    const int kept = juce::jlimit ((int)offsetSlider->getMinimum(), (int)offsetSlider->getMaximum(), stored);
    offsetSlider->setValue (kept, juce::dontSendNotification);
    if (kept == stored)
        return;
    project().setIrOffset (slotIndex, kept);
    applyParametersAndBlend();
}

void PellmixIrBlock::clearCurves()
{
    // Zeroed curves are what a removed slot shows if its look returns to loaded before new curves
    // are computed.
    timeCurve.fill (0.0f);
    phaseCurve.fill (0.0f);
    magnitudeCurve.fill (0.0f);
}

//==============================================================================
void PellmixIrBlock::paint (juce::Graphics& g)
{
    // Without a file the block has no knobs or plot selectors: its background shows no wells or
    // captions for them, and its display holds the drop picture and the capture key whole.
    const bool hasFile = slotHasFile();
    // Drawn at the picture's own size with no scaling.
    const auto& background = hasFile ? backgroundImage : emptyBackgroundImage;
    g.drawImage (background, 0, 0, background.getWidth(), background.getHeight(), 0, 0, background.getWidth(),
                 background.getHeight(), false);

    if (!hasFile)
    {
        // The empty look stops here: no curve is drawn without a file.
        g.drawImageAt (dropImage, 30, 25);
        g.setColour (juce::Colour (131, 131, 131));
        g.setFont (irLabel->getFont().withHeight (16.0f).boldened());
        g.drawText ("OR", juce::Rectangle<int> (155, 70, 100, 100), juce::Justification::topLeft, false);
        return;
    }

    // Base is the row of a zero value and scale the rows per unit: magnitude 0 sits at row 30,
    // time 0 at row 80, and a phase value of 8 (1 radian) at row 63.
    const std::array<float, numCurvePoints>* curve = nullptr;
    float base = 0.0f, scale = 1.0f;
    switch (plotMode)
    {
        case 0:
            curve = &timeCurve, base = 80.0f, scale = 1.0f;
            break;
        case 1:
            curve = &magnitudeCurve, base = 30.0f, scale = 1.0f;
            break;
        case 2:
            curve = &phaseCurve, base = 75.0f, scale = 1.5f;
            break;
        default:
            return;
    }

    // Every curve stays inside the plot: the display above the row of plot selectors (a silent
    // IR's magnitude, at the analyser's floor, would lie on the selectors).
    const auto y = [&] (int i)
    { return juce::jlimit (plotTop, plotBottom, base - scale * (*curve)[(size_t)i]); };
    g.setColour (config().irColour);
    // The 224 points run from x 26 to 249, one pixel apart.
    for (int i = 0; i + 1 < numCurvePoints; ++i)
        g.drawLine ((float)(curveLeft + i), y (i), (float)(curveLeft + i + 1), y (i + 1), 1.0f);
}

void PellmixIrBlock::resized()
{
    // Fixed positions matching the background pictures; each knob's caption sits to its left.
    muteButton->setBounds (270, 1, 30, 22);
    soloButton->setBounds (240, 1, 30, 22);
    captureButton->setBounds (175, 50, 88, 88);
    removeButton->setBounds (243, 19, 30, 22);
    invertButton->setBounds (223, 20, 30, 22);
    timePlotButton->setBounds (20, 122, 55, 16);
    frequencyPlotButton->setBounds (100, 122, 55, 16);
    phasePlotButton->setBounds (200, 122, 55, 16);
    phaseSlider->setBounds (235, 145, 60, 30);
    gainSlider->setBounds (275, 20, 25, 140);
    offsetSlider->setBounds (145, 145, 60, 30);
    lengthSlider->setBounds (55, 145, 60, 30);
    // Tall enough for its 14-pixel font (a 10-pixel box cut the letters' tops and tails off),
    // centred where a 10-pixel box at y 7 would be, and clear of the buttons below it.
    irLabel->setBounds (15, 4, 220, 16);
    phaseLabel->setBounds (190, 145, 40, 30);
    offsetLabel->setBounds (100, 145, 40, 30);
    lengthLabel->setBounds (10, 145, 40, 30);
}

void PellmixIrBlock::colourSettingChanged (int colourIndex)
{
    // Every other colour index is ignored.
    if (colourIndex == 4)
        repaint();
}

juce::String PellmixIrBlock::getTooltip()
{
    const auto p = getMouseXYRelative();
    // Inclusive box x 26..121, y 26..135 around the drop picture; the tip is offered whatever the
    // look.
    return p.x >= 26 && p.x <= 121 && p.y >= 26 && p.y <= 135 ? juce::String (dropTooltip) : juce::String();
}
