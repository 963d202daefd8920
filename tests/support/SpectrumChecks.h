#pragma once
// Checks on what a spectrum analyser shows for a pure tone (header-only).
#include "engine/PellmixSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pellmix_test
{
// The tone's peak, the loudest display point near its frequency, lies within 1 dB of the loudest
// point of the whole curve and at least 20 dB above the median point. Near means within one point
// of the point nearest the tone (on the log scale) or, where the points lie closer than the bins,
// within half a bin of the tone: the analysis resolves no finer.
inline ::testing::AssertionResult toneShowsAt (const PellmixSpectrum& s, double frequency)
{
    const auto& m = s.magnitudesDb;
    const auto& f = s.frequencies;
    if (m.empty())
        return ::testing::AssertionFailure() << "no display points";
    const auto loudest = static_cast<size_t> (std::max_element (m.begin(), m.end()) - m.begin());
    size_t nearest = 0;
    for (size_t i = 1; i < f.size(); ++i)
        if (std::abs (std::log (f[i] / frequency)) < std::abs (std::log (f[nearest] / frequency)))
            nearest = i;
    const double halfBin = s.sampleRate / s.fftSize / 2.0;
    size_t peak = nearest;
    for (size_t i = 0; i < f.size(); ++i)
    {
        const bool near = (i + 1 >= nearest && i <= nearest + 1) || std::abs (f[i] - frequency) <= halfBin;
        if (near && m[i] > m[peak])
            peak = i;
    }
    auto sorted = m;
    std::nth_element (sorted.begin(), sorted.begin() + long (sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];

    std::ostringstream said;
    said << "the tone's peak at point " << peak << " (" << f[peak] << " Hz, " << m[peak]
         << " dB), the loudest point " << loudest << " (" << f[loudest] << " Hz, " << m[loudest]
         << " dB), median " << median << " dB";
    if (m[peak] >= m[loudest] - 1.0f && m[peak] >= median + 20.0f)
        return ::testing::AssertionSuccess() << said.str();
    return ::testing::AssertionFailure() << said.str();
}
} // namespace pellmix_test
