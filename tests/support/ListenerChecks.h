#pragma once
// What a listener hears in a recording (header-only, no JUCE): where sound stops and starts, how
// hard a start or stop is (the high-frequency part of the step), and how far a stretch is from the
// tone it should be.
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

// The error of x[from, from + count) against the tone of `frequency` Hz at `rate` that fits it
// best (any level, phase and offset), in dB against the stretch's own power.
inline double toneFitErrorDb (const std::vector<float>& x, size_t from, size_t count, double frequency,
                              double rate)
{
    // Least squares over the basis 1, cos, sin: the normal equations, solved by Cramer's rule.
    double a[3][3] = {}, b[3] = {}, power = 0.0;
    const double w = 2.0 * M_PI * frequency / rate;
    for (size_t i = 0; i < count; ++i)
    {
        const double v[3] = {1.0, std::cos (w * (double)i), std::sin (w * (double)i)}, y = x[from + i];
        for (int r = 0; r < 3; ++r)
        {
            b[r] += v[r] * y;
            for (int c = 0; c < 3; ++c)
                a[r][c] += v[r] * v[c];
        }
        power += y * y;
    }
    const auto det = [] (const double m[3][3])
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double coefficients[3];
    for (int k = 0; k < 3; ++k)
    {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = c == k ? b[r] : a[r][c];
        coefficients[k] = det (m) / det (a);
    }
    double error = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double fit = coefficients[0] + coefficients[1] * std::cos (w * (double)i) +
                           coefficients[2] * std::sin (w * (double)i);
        error += (x[from + i] - fit) * (x[from + i] - fit);
    }
    return 10.0 * std::log10 (std::max (error, 1e-30) / std::max (power, 1e-30));
}
} // namespace pellmix_test
