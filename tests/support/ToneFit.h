#pragma once
// The sine of a known frequency that best fits a stretch of samples (least squares over a sine, a
// cosine and a constant), and how far the samples stray from it: what a listener hears as a clean
// tone or as a tone with clicks, dropouts or noise (header-only, no JUCE).
#include <cmath>
#include <cstddef>

namespace pellmix_test
{
struct ToneFit
{
    double amplitude = 0.0; // of the fitted sine
    double phase = 0.0;     // of the fitted sine at the stretch's first sample, in radians
    double offset = 0.0;    // the fitted constant
    double errorDb = 0.0;   // RMS of the samples less the fit, against the fit's RMS, in dB
    double peakError = 0.0; // largest magnitude of the samples less the fit
};

// Fits amplitude * sin (2 pi frequency i / rate + phase) + constant to x[0 .. n).
inline ToneFit fitTone (const float* x, size_t n, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    // Normal equations of the basis sin, cos and 1, solved by Cramer's rule.
    double m[3][3] = {}, v[3] = {};
    for (size_t i = 0; i < n; ++i)
    {
        const double basis[3] = {std::sin (w * (double)i), std::cos (w * (double)i), 1.0};
        for (int r = 0; r < 3; ++r)
        {
            v[r] += basis[r] * (double)x[i];
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
        }
    }
    const auto det = [] (const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det (m);
    double coefficient[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        double mk[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mk[r][c] = c == k ? v[r] : m[r][c];
        coefficient[k] = d != 0.0 ? det (mk) / d : 0.0;
    }

    ToneFit fit;
    fit.amplitude = std::hypot (coefficient[0], coefficient[1]);
    fit.phase = std::atan2 (coefficient[1], coefficient[0]);
    fit.offset = coefficient[2];
    double residual = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double model = coefficient[0] * std::sin (w * (double)i) +
                             coefficient[1] * std::cos (w * (double)i) + coefficient[2];
        const double e = (double)x[i] - model;
        residual += e * e;
        fit.peakError = std::fmax (fit.peakError, std::fabs (e));
    }
    const double toneRms = fit.amplitude / std::sqrt (2.0);
    fit.errorDb =
        n > 0 && toneRms > 0.0 ? 20.0 * std::log10 (std::sqrt (residual / (double)n) / toneRms) : 0.0;
    return fit;
}
} // namespace pellmix_test
