/*
 * Computes dB magnitudes and phases at log-spaced display points from a sliding window of samples.
 * pushSamples slides the writer's window and hands a copy into a three-slot buffer. analyse takes
 * the newest copy, transforms it in computeBins, maps bins to points in interpolate (by the bands
 * from computeBands when bandPeaks is set), then normalise scales the result. Until prepare runs,
 * fftSize is -1, so pushSamples and analyse return at once.
 */
#include "engine/PellmixSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float floorDb = -96.0f;
constexpr int freshBit = 4; // set in middleSlot while it holds a window the reader has not taken
// Caps the loop so that n <<= 1 cannot overflow int; a request of 0 or less gives 1.
constexpr int maxFftSize = 1 << 30;

int roundUpToPowerOfTwo (int request)
{
    // Smallest power of two not below the request: 1000 gives 1024, and 1024 stays 1024.
    int n = 1;
    while (n < request && n < maxFftSize)
        n <<= 1;
    return n;
}

float toDb (float magnitude)
{
    // Only an exact zero takes floorDb, where log10 would give minus infinity.
    return magnitude == 0.0f ? floorDb : 20.0f * std::log10 (magnitude);
}
} // namespace

std::atomic<float> PellmixSpectrum::runningMaxDb{floorDb};

PellmixSpectrum::PellmixSpectrum()
    : attack (std::exp (-31.415928f))
    , release (std::exp (-0.12566371f))
{
}

PellmixSpectrum::~PellmixSpectrum() = default;

void PellmixSpectrum::prepare (int requestedFftSize, int numDisplayPoints, double rate)
{
    const int n = roundUpToPowerOfTwo (requestedFftSize);
    const int points = std::max (0, numDisplayPoints);

    // Arrays are remade only when N or the point count changes, so preparing again at the same
    // size allocates nothing. bins is N/2 + 1: N = 1024 gives bins 0..512.
    if (n != fftSize || points != numPoints)
    {
        const auto size = static_cast<std::size_t> (n);
        const auto bins = size / 2 + 1;
        const auto numP = static_cast<std::size_t> (points);
        input.assign (size, 0.0f);
        spectrum.assign (size, 0.0f);
        snapshots.assign (3 * size, 0.0f);
        magnitudesDb.assign (numP, floorDb);
        previous.assign (numP, floorDb);
        phases.assign (numP, 0.0f);
        frequencies.assign (numP, 0.0f);
        bandFirst.assign (numP, 0);
        bandLast.assign (numP, -1);
        binDb.assign (bins, floorDb);
        binPhase.assign (bins, 0.0f);
        fft = std::make_unique<FFTReal<float>> (n);
        fftSize = n;
        numPoints = points;
    }

    // Always recomputed: the points depend on the rate, and bins are looked up from them.
    sampleRate = rate;
    computeFrequencies();
    computeBands();
    clear();
}

void PellmixSpectrum::computeFrequencies()
{
    if (numPoints <= 0)
        return;
    // The span in decades above 20 Hz (10^1.30103 is about 20): 3 above 20 kHz; otherwise up to
    // the rate, so 16 kHz gives log10(800), about 2.9.
    const double range = sampleRate > 20000.0 ? 3.0 : std::log10 (sampleRate / 20.0);
    // A single point gets step 0 and sits at 20 Hz.
    const double step = numPoints > 1 ? range / (numPoints - 1) : 0.0;
    for (int i = 0; i < numPoints; ++i)
        frequencies[static_cast<std::size_t> (i)] = static_cast<float> (std::pow (10.0, 1.30103 + i * step));
}

// The band of point i runs from the geometric mean of its frequency and the one below to the
// geometric mean of its frequency and the one above (the outer points mirror their inner edge),
// in bin units, bins at or below the Nyquist bin only.
void PellmixSpectrum::computeBands()
{
    const int half = fftSize / 2;
    const auto n = static_cast<std::size_t> (std::max (numPoints, 0));
    if (n < 2 || !(sampleRate > 0.0))
    {
        std::fill (bandFirst.begin(), bandFirst.end(), 0);
        std::fill (bandLast.begin(), bandLast.end(), -1);
        return;
    }
    // Hz to a fractional bin: 1 kHz at 48 kHz with N = 1024 gives about 21.33.
    const auto binOf = [this] (std::size_t i) { return frequencies[i] * (double)fftSize / sampleRate; };
    const auto edgeAbove = [&] (std::size_t i) { return std::sqrt (binOf (i) * binOf (i + 1)); };
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x = binOf (i);
        // The first point's lower edge mirrors its upper one: x * x / edge puts x at the geometric
        // middle of its band.
        const double lo = i > 0 ? edgeAbove (i - 1) : x * x / edgeAbove (0);
        const double hi = i + 1 < n ? edgeAbove (i) : x * x / edgeAbove (n - 2);
        // The band holds the bins k with lo <= k < hi: lo 20.1 and hi 22.7 give bins 21 and 22,
        // while lo 20.3 and hi 20.8 give first 21 and last 20, an empty band.
        bandFirst[i] = static_cast<int> (std::ceil (lo));
        bandLast[i] = std::min (half, static_cast<int> (std::ceil (hi)) - 1);
    }
}

void PellmixSpectrum::clear()
{
    if (fftSize > 0)
    {
        std::fill (input.begin(), input.end(), 0.0f);
        std::fill (snapshots.begin(), snapshots.end(), 0.0f);
        // Slots return to 0, 1 and 2 with the fresh bit clear, so the reader sees the zeroed slot
        // until the next push.
        writeSlot = 0;
        readSlot = 1;
        middleSlot.store (2, std::memory_order_release);
    }
    if (numPoints > 0)
    {
        std::fill (magnitudesDb.begin(), magnitudesDb.end(), floorDb);
        std::fill (previous.begin(), previous.end(), floorDb);
        std::fill (phases.begin(), phases.end(), 0.0f);
    }
}

void PellmixSpectrum::pushSamples (const float* samples, int count)
{
    const int n = fftSize;
    if (n <= 0 || count <= 0)
        return;
    float* window = input.data();
    // With N = 1024 and 256 new samples, the newest 768 old ones move to the front and the new
    // ones follow. Otherwise only the last N new samples fit.
    if (n > count)
    {
        std::memmove (window, window + count, static_cast<std::size_t> (n - count) * sizeof (float));
        std::memcpy (window + (n - count), samples, static_cast<std::size_t> (count) * sizeof (float));
    }
    else
    {
        std::memcpy (window, samples + (count - n), static_cast<std::size_t> (n) * sizeof (float));
    }
    publishWindow();
}

void PellmixSpectrum::publishWindow()
{
    const auto size = static_cast<std::size_t> (fftSize);
    std::memcpy (snapshots.data() + static_cast<std::size_t> (writeSlot) * size, input.data(),
                 size * sizeof (float));
    // The writer takes the old middle slot as its next target. If the reader had not taken the
    // previous window, that window is overwritten on the next push, and only the newest is ever
    // read.
    const int old = middleSlot.exchange (writeSlot | freshBit, std::memory_order_acq_rel);
    writeSlot = old & 3;
}

const float* PellmixSpectrum::latestWindow()
{
    // The relaxed load only decides whether to swap; the acq_rel exchange makes the copied samples
    // visible. With no fresh window, the reader reads its own slot again.
    if ((middleSlot.load (std::memory_order_relaxed) & freshBit) != 0)
        readSlot = middleSlot.exchange (readSlot, std::memory_order_acq_rel) & 3;
    return snapshots.data() + static_cast<std::size_t> (readSlot) * static_cast<std::size_t> (fftSize);
}

void PellmixSpectrum::analyse()
{
    if (fftSize <= 0)
        return;
    const float* window = latestWindow();
    computeBins (window);
    if (numPoints <= 0)
        return;
    interpolate();
    normalise (window);
}

void PellmixSpectrum::computeBins (const float* window)
{
    const int n = fftSize;
    const int half = n / 2;
    std::fill (spectrum.begin(), spectrum.end(), 0.0f);
    // An all-zero window skips the transform, so every bin reads floorDb.
    if (std::any_of (window, window + n, [] (float s) { return s != 0.0f; }))
        fft->forwardTransform (spectrum.data(), window);

    const auto scale = static_cast<float> (1.0 / std::sqrt (static_cast<double> (n)));
    for (float& value : spectrum)
        value *= scale;

    const auto at = [] (int k) { return static_cast<std::size_t> (k); };
    // This code reads the packed spectrum as DC at 0, Nyquist at half, and bin k's two parts at k
    // and half + k. A bin of zero magnitude gets phase 0.
    binDb[0] = toDb (std::fabs (spectrum[0]));
    binDb[at (half)] = toDb (std::fabs (spectrum[at (half)]));
    binPhase[0] = 0.0f;
    binPhase[at (half)] = 0.0f;
    for (int k = 1; k < half; ++k)
    {
        const float re = spectrum[at (k)];
        const float v = spectrum[at (half + k)];
        const float m = std::sqrt (re * re + v * v);
        binDb[at (k)] = toDb (m);
        binPhase[at (k)] = m == 0.0f ? 0.0f : -std::atan2 (v, re);
    }
}

bool PellmixSpectrum::strongestBinOfBand (std::size_t point, float& value, float& phase) const
{
    const int first = bandFirst[point], last = bandLast[point];
    // False when bandPeaks is off or the band is empty; the caller then interpolates.
    if (!bandPeaks || last < first)
        return false;
    auto k = static_cast<std::size_t> (first);
    // On equal values the lowest bin is kept.
    for (auto j = k + 1; j <= static_cast<std::size_t> (last); ++j)
        if (binDb[j] > binDb[k])
            k = j;
    value = binDb[k];
    phase = binPhase[k];
    return true;
}

// Linear interpolation between the two bins around each display frequency, or the strongest bin
// of the point's band (bandPeaks). Points at or above the Nyquist frequency take the Nyquist
// bin's values.
void PellmixSpectrum::interpolate()
{
    const int half = fftSize / 2;
    for (std::size_t i = 0; i < static_cast<std::size_t> (numPoints); ++i)
    {
        float value, phase;
        if (strongestBinOfBand (i, value, phase))
        {
            magnitudesDb[i] = value;
            phases[i] = phase;
            continue;
        }
        // At 1 kHz, 48 kHz and N = 1024, x is about 21.33: bins 21 and 22 are blended 0.67 to
        // 0.33. As x < half, lo + 1 stays within the Nyquist bin.
        const float product = frequencies[i] * static_cast<float> (fftSize);
        const auto x = static_cast<float> (static_cast<double> (product) / sampleRate);
        // The negated test also sends an infinite x (a rate of 0) to the Nyquist bin.
        if (!(x < static_cast<float> (half)))
        {
            value = binDb[static_cast<std::size_t> (half)];
            phase = binPhase[static_cast<std::size_t> (half)];
        }
        else
        {
            const float j = std::floor (x);
            const float f = x - j;
            const auto lo = static_cast<std::size_t> (j);
            value = binDb[lo] * (1.0f - f) + binDb[lo + 1] * f;
            phase = (1.0f - f) * binPhase[lo] + f * binPhase[lo + 1];
        }
        magnitudesDb[i] = value;
        phases[i] = phase;
    }
}

void PellmixSpectrum::normalise (const float* window)
{
    if (!smoothing)
    {
        // The peak is moved to -20 dB: a peak of -10 subtracts 10 from every point. An all-floor
        // result is left as it is.
        const float peak = std::max (floorDb, *std::max_element (magnitudesDb.begin(), magnitudesDb.end()));
        if (peak > floorDb)
            for (float& value : magnitudesDb)
                value -= peak + 20.0f;
        return;
    }

    for (std::size_t i = 0; i < magnitudesDb.size(); ++i)
    {
        const float p = previous[i];
        const float v = magnitudesDb[i];
        // attack is exp(-31.4), so near 0 that a rise takes the new value at once. release is
        // about 0.882: a fall from -20 toward -96 reaches about -29 after one analysis.
        const float c = v > p ? attack : release;
        const float y = p * c + (1.0f - c) * v;
        magnitudesDb[i] = previous[i] = y;
    }

    // A window starting with silence (two zero samples, or one for a one-sample window) restarts
    // the shared level and leaves this analysis unnormalised.
    const bool startsSilent = window[0] == 0.0f && (fftSize < 2 || window[1] == 0.0f);
    if (startsSilent)
    {
        runningMaxDb.store (floorDb, std::memory_order_relaxed);
        return;
    }
    // The shared level only grows until a window starting in silence resets it.
    const float level = std::max (runningMaxDb.load (std::memory_order_relaxed),
                                  *std::max_element (magnitudesDb.begin(), magnitudesDb.end()));
    runningMaxDb.store (level, std::memory_order_relaxed);
    // Values are relative to the shared level, so a point reaches 0 dB only when it equals that
    // level.
    if (level > floorDb)
        for (float& value : magnitudesDb)
            value -= level;
}
