/*
 * Draws three plots of the engine's summed impulse response over a background picture: a time
 * curve, a magnitude curve and a phase curve, each numPoints wide. The constructor prepares and
 * blends the sum, adds three rotated captions, listens to the configuration and starts a timer.
 * Each tick checks the engine; when the sum has a length and its analysis is newer than the last
 * one drawn, the tick refills timePoints, magnitudePoints and phasePoints and repaints. paint only
 * reads those arrays, so the curves change only after a tick. Tooltips come from fixed pixel
 * ranges.
 */
#include "ui/PellmixExportBlock.h"

#include "BinaryData.h"
#include "ui/PellmixPictures.h"
#include "ui/PellmixLookAndFeel.h"

#include <cmath>

namespace
{
// -1.57 is about -π/2, so each caption reads upwards from the corner it turns about.
constexpr float labelRotation = -1.57f; // radians, about each label's own top-left corner
constexpr float labelFontHeight = 35.0f;
// Time point i averages band[s] to band[s + 5], where s = floor(i * step).
constexpr int timeWindow = 6;      // samples averaged per time point
constexpr float timeScale = 40.0f; // plot units of the peak
constexpr float minimumPeak = 0.1f;

PellmixEngine& engine()
{
    return PellmixConfig::getInstance()->engine;
}

// Only NaN becomes zero; an infinite value passes through and is then held to the plot rows by
// paint.
float finiteOrZero (float v)
{
    return std::isnan (v) ? 0.0f : v;
}

struct PlotArea
{
    int left, right;
    const char* tooltip;
};

// Tooltip regions (inclusive), y 13 to 171.
const PlotArea plotAreas[] = {{78, 376, "Time domain resulting impulse plot"},
                              {456, 754, "Frequency domain resulting Impulse plot"},
                              {834, 1132, "Resulting IR phase"}};
} // namespace

PellmixExportBlock::PellmixExportBlock()
{
    auto* config = PellmixConfig::getInstance();
    // The sum is prepared with numPoints points, the same count the timer copies from the phase
    // and magnitude arrays.
    config->engine.prepareSpectrum (PellmixEngine::sumSpectrum, 2048, numPoints, PellmixEngine::workingRate);
    config->engine.blend (nullptr, false, config->project.eqOn);

    background = PELLMIX_PICTURE (results_background_png);
    setLookAndFeel (PellmixLookAndFeel::getInstance());

    auto makeLabel = [this] (const char* name, const char* text, juce::Point<float> corner)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        addAndMakeVisible (label.get());
        // The captions lie over the plots' edges: they must not take the plots' mouse (tooltips).
        label->setInterceptsMouseClicks (false, false);
        // The corners are the top-left corners that resized() gives the labels, so each caption
        // swings up about its own origin.
        label->setTransform (juce::AffineTransform::rotation (labelRotation, corner.x, corner.y));
        return label;
    };
    timeLabel = makeLabel ("Time Label", "TIME", {30.0f, 170.0f});
    freqLabel = makeLabel ("Freq Label", "FREQ.", {407.0f, 170.0f});
    phaseLabel = makeLabel ("Phase Label", "PHASE", {784.0f, 170.0f});
    const auto font = timeLabel->getFont().withHeight (labelFontHeight);
    for (auto* label : {timeLabel.get(), freqLabel.get(), phaseLabel.get()})
    {
        label->setFont (font);
        label->setJustificationType (juce::Justification::centredTop);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    // The destructor removes the listener again; colourSettingChanged() is its callback.
    config->addListener (this);
    startTimer (timerIntervalMs);
    setSize (width, height);
}

PellmixExportBlock::~PellmixExportBlock()
{
    // Stopping the timer first keeps a tick from running while the component is being taken apart.
    stopTimer();
    PellmixConfig::getInstance()->removeListener (this);
    timeLabel.reset();
    freqLabel.reset();
    phaseLabel.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
float PellmixExportBlock::gridRowY (int k, int h)
{
    // For a background 178 pixels high, rows k = 1, 2 and 3 fall at 48.5, 88.5 and 128.5; the +0.5
    // puts a one-pixel line on the centre of a pixel.
    return std::floor ((float)(h - 18) * 0.25f * (float)k + 8.0f) + 0.5f;
}

float PellmixExportBlock::frequencyLineX (float log10Frequency, float x0)
{
    // The three decades from 20 Hz to 20 kHz are spread over numPoints pixels from x0, so 1 kHz
    // lands at about 0.566 * numPoints past x0.
    const float low = std::log10 (20.0f);
    const float high = std::log10 (20000.0f);
    return std::floor ((log10Frequency - low) * (float)numPoints / (high - low) + x0) + 0.5f;
}

juce::String PellmixExportBlock::tooltipAt (juce::Point<int> p)
{
    // A point above or below the plots, or between two plot areas, gets no tooltip.
    if (p.y < 13 || p.y > 171)
        return {};
    for (const auto& area : plotAreas)
        if (p.x >= area.left && p.x <= area.right)
            return area.tooltip;
    return {};
}

juce::String PellmixExportBlock::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

//==============================================================================
void PellmixExportBlock::timerCallback()
{
    auto& e = engine();
    // While the sum is empty nothing is redrawn and the arrays keep their last values.
    if (e.getIrLength (PellmixEngine::sumSpectrum, 0) == 0)
        return;

    // Asking for the phases analyses the sum when its analysis is out of date.
    e.getPhases (PellmixEngine::sumSpectrum, 0);
    const auto analysed = e.getChangeTime (PellmixEngine::sumSpectrum, 0, true);
    // A default Time means nothing has been drawn yet; after that, the curves are rebuilt only
    // when the analysis time is newer.
    if (lastDrawnTime != juce::Time() && !(lastDrawnTime < analysed))
        return;
    lastDrawnTime = analysed;

    rebuildTimeCurve (e.getSum().bands[0]);

    const float* phases = e.getPhases (PellmixEngine::sumSpectrum, 0);
    const float* magnitudes = e.getMagnitudes (PellmixEngine::sumSpectrum, 0);
    for (int i = 0; i < numPoints; ++i)
    {
        // Scaling by 8 makes one radian 8 units, which paint draws as 20 pixels.
        phasePoints[i] = phases != nullptr ? finiteOrZero (phases[i] * 8.0f) : 0.0f;
        magnitudePoints[i] = magnitudes != nullptr ? finiteOrZero (magnitudes[i]) : 0.0f;
    }
    repaint();
}

void PellmixExportBlock::rebuildTimeCurve (const std::vector<float>& band)
{
    const float step = 2048.0f / (float)numPoints;
    // lastStart + timeWindow is one past the highest index the loop reads, so a shorter band
    // zeroes the curve instead of reading past its end.
    const int lastStart = (int)std::floor ((float)(numPoints - 1) * step);
    if ((int)band.size() < lastStart + timeWindow)
    {
        std::fill (std::begin (timePoints), std::end (timePoints), 0.0f);
        return;
    }

    // Starting at 0.1 keeps a nearly silent band from being scaled up to full height.
    float peak = minimumPeak;
    for (float v : band)
        peak = std::max (peak, std::abs (v));

    for (int i = 0; i < numPoints; ++i)
    {
        const int s = (int)std::floor ((float)i * step);
        float sum = 0.0f;
        for (int k = 0; k < timeWindow; ++k)
            sum += band[(size_t)(s + k)];
        // Six samples of 0.5 with a peak of 1 give 3 * 40 / 6 = 20 units, drawn 36 pixels above
        // the zero line.
        timePoints[i] = finiteOrZero (sum * timeScale / (float)timeWindow / peak);
    }
}

//==============================================================================
void PellmixExportBlock::colourSettingChanged (int colourIndex)
{
    // Only colour indices 1 and 7 lead to a repaint; other indices are ignored.
    if (colourIndex == 1 || colourIndex == 7)
        repaint();
}

void PellmixExportBlock::resized()
{
    timeLabel->setBounds (30, 170, 150, 70);
    freqLabel->setBounds (407, 170, 150, 70);
    phaseLabel->setBounds (784, 170, 150, 70);
}

void PellmixExportBlock::drawGrid (juce::Graphics& g, float left, float right, float x0,
                                   bool frequencyLines) const
{
    // The grid rows follow the background's height, so they stay inside its frames.
    const int h = background.getHeight();
    for (int k = 1; k <= 3; ++k)
    {
        const float y = gridRowY (k, h);
        g.drawLine (left, y, right, y);
    }
    if (!frequencyLines)
        return;

    auto line = [&] (float log10Frequency)
    {
        const float x = frequencyLineX (log10Frequency, x0);
        g.drawLine (x, 11.0f, x, (float)(h - 11));
    };
    // The lines are drawn at 100 Hz, 1 kHz and 10 kHz, then from 30 to 90 Hz, 300 to 900 Hz and 3
    // to 9 kHz.
    for (int exponent = 2; exponent <= 4; ++exponent)
        line ((float)exponent);
    for (float decade : {10.0f, 100.0f, 1000.0f})
        for (int m = 3; m <= 9; ++m)
            line (std::log10 ((float)m * decade));
}

void PellmixExportBlock::paint (juce::Graphics& g)
{
    auto* config = PellmixConfig::getInstance();
    g.drawImageAt (background, 0, 0);

    // Every curve is held to the rows inside the plot windows' frames (0 dB, where a NaN is
    // drawn, lies above them, and a deep notch far below).
    const auto inPlot = [] (float y) { return juce::jlimit (plotTop, plotBottom, y); };

    // Time plot: zero at y = 90, the peak (40 units) 72 pixels away.
    g.setColour (config->gridColour);
    drawGrid (g, 77.0f, 378.0f, 0.0f, false);
    g.setColour (config->outputColour);
    auto timeY = [&] (int i) { return inPlot (90.0f - 1.8f * timePoints[i]); };
    // The curve starts from the zero line at x = 77.
    g.drawLine (77.0f, 90.0f, 78.0f, timeY (0), 1.0f);
    for (int i = 0; i < numPoints - 1; ++i)
        g.drawLine ((float)(78 + i), timeY (i), (float)(79 + i), timeY (i + 1), 1.0f);

    // Magnitude plot: 0 dB 10 pixels above the top edge, 1.8 pixels per dB.
    g.setColour (config->gridColour);
    drawGrid (g, 455.0f, 756.0f, 455.0f, true);
    g.setColour (config->outputColour);
    // A magnitude of -50 dB gives y = -10 + 90 = 80.
    auto magnitudeY = [&] (int i) { return inPlot ((float)(-10.0 - 1.8 * (double)magnitudePoints[i])); };
    for (int i = 0; i < numPoints - 1; ++i)
        g.drawLine ((float)(456 + i), magnitudeY (i), (float)(457 + i), magnitudeY (i + 1), 1.0f);

    // Phase plot: zero at y = 90, one radian (8 units) is 20 pixels.
    g.setColour (config->gridColour);
    drawGrid (g, 833.0f, 1134.0f, 833.0f, true);
    g.setColour (config->outputColour);
    auto phaseY = [&] (int i) { return inPlot (90.0f - 2.5f * phasePoints[i]); };
    // π radians is about 25.1 units, drawn about 62.8 pixels from the zero line.
    g.drawLine (833.0f, 90.0f, 834.0f, phaseY (0), 1.0f);
    for (int i = 0; i < numPoints - 1; ++i)
        g.drawLine ((float)(834 + i), phaseY (i), (float)(835 + i), phaseY (i + 1), 1.0f);
}
