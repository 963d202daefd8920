#pragma once
// What a listener hears in a recording (header-only, no JUCE): where sound stops and starts, and how
// hard a start or stop is (the high-frequency part of the step). How far a stretch is from the tone
// it should be: support/ToneFit.h.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pellmix_test
{
// The first sample at or after `from` that is exactly 0 (silence), or that is not; x.size() when
// there is none.
inline size_t firstSilence (const std::vector<float>& x, size_t from)
{
    while (from < x.size() && x[from] != 0.0f)
        ++from;
    return from;
}
inline size_t firstSound (const std::vector<float>& x, size_t from)
{
    while (from < x.size() && x[from] == 0.0f)
        ++from;
    return from;
}

// The high-frequency part of x[from, to): the peak of its third difference, in dB against full
// scale. A step of height h shows as about 20 log10 (2 h); a tone of f Hz at rate r and amplitude a
// as 20 log10 (a (2 sin (pi f / r))^3), far below (-88 dB for 441 Hz at 48 kHz and amplitude 0.2);
// the 256-sample linear fades of the player's transport as about 20 log10 (h / 256).
inline double highFrequencyPeakDb (const std::vector<float>& x, size_t from, size_t to)
{
    to = std::min (to, x.size());
    double peak = 1e-12;
    for (size_t i = std::max (from, (size_t)3); i < to; ++i)
        peak = std::max (peak, std::abs ((double)x[i] - 3.0 * x[i - 1] + 3.0 * x[i - 2] - (double)x[i - 3]));
    return 20.0 * std::log10 (peak);
}
} // namespace pellmix_test
