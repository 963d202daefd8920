#pragma once
// The last samples of a signal, so that a convolver that takes over in the middle of it can start
// with the tail its IR leaves from what was heard before.
//
// Each sample is stored twice, `length` apart, so that the last `length` samples always lie side
// by side in memory, oldest first, without a copy.
//
// Threading: prepare() allocates and runs while no audio callback runs (device start); push(),
// latest() and clear() allocate nothing and run on the audio thread (or at device start).
#include "engine/PellmixRealtime.h"

#include <algorithm>
#include <cmath>
#include <vector>

class PellmixInputHistory
{
public:
    // Room for the last `samples` samples, all silence.
    void prepare (int samples)
    {
        length = std::max (0, samples);
        data.assign ((size_t)(2 * length), 0.0f);
        next = 0;
    }

    void clear() noexcept PELLMIX_NONBLOCKING
    {
        std::fill (data.begin(), data.end(), 0.0f);
        next = 0;
    }

    // Appends n samples; a sample that is not finite is kept as silence.
    void push (const float* x, int n) noexcept PELLMIX_NONBLOCKING
    {
        if (length == 0)
            return;
        for (int i = std::max (0, n - length); i < n; ++i)
        {
            const float v = std::isfinite (x[i]) ? x[i] : 0.0f;
            data[(size_t)next] = v;
            data[(size_t)(next + length)] = v;
            if (++next == length)
                next = 0;
        }
    }

    // The last size() samples, oldest first (silence before the first push).
    const float* latest() const noexcept PELLMIX_NONBLOCKING { return data.data() + next; }
    int size() const noexcept { return length; }

private:
    std::vector<float> data;
    int length = 0;
    int next = 0; // where the next sample goes, the oldest one kept
};
