// The polarity of whole captures at every device rate, through the path a capture takes (the test
// signals, the recording block by block, the worker writing the vir file) with no device and no
// real time. The sweep band-limits the response to 20 kHz, so its peak rings before itself; how
// far depends on the rate and on where the peak falls between samples at 96 kHz. The polarity must
// follow the response's main excursion in every case.
#include "CaptureSupport.h"

#include <iostream>

namespace
{
using capture_test::CaptureFolder;

// The ringing comes from the sweep's 20 kHz band limit, not from its length: a sweep of a few
// seconds rings as the 60-second one does, at a tenth of the deconvolution's time and memory.
constexpr int sweepSeconds = 6;

struct RateCase
{
    const char* name;
    int rate;
    int loopDelay; // round trip in samples
};

std::ostream& operator<< (std::ostream& os, const RateCase& c)
{
    return os << c.name;
}

// A direct sound and three reflections: the direct sound, positive, is the main excursion.
CaptureFolder::Taps knownIr (int rate, float sign)
{
    auto at = [rate] (double seconds) { return (int)(seconds * rate); };
    return {
        {0, sign}, {at (0.00025), -0.45f * sign}, {at (0.0006), 0.2f * sign}, {at (0.0013), -0.1f * sign}};
}

// The sample of the largest magnitude (the first of equal ones).
float largestOf (const std::vector<float>& x)
{
    float largest = 0.0f;
    for (float v : x)
        if (std::abs (v) > std::abs (largest))
            largest = v;
    return largest;
}

class CapturePolarity : public ::testing::TestWithParam<RateCase>
{
protected:
    // Captures through `system` with a sweep of sweepSeconds, by the capture window's path (sweep,
    // recording, worker), into `name`; returns band 0 of the file and its bytes.
    std::vector<float> capture (const CaptureFolder::Taps& system, const char* name, juce::MemoryBlock& bytes)
    {
        const auto& c = GetParam();
        const auto output = folder.temp.getChildFile (name);
        EXPECT_TRUE (folder.captureThrough (system, c.rate, sweepSeconds, c.loopDelay, output));
        EXPECT_EQ (folder.worker.statusText.get(), "Process successful !");
        EXPECT_TRUE (output.loadFileAsData (bytes));
        const auto bands = CaptureFolder::decodeVir (output);
        EXPECT_FALSE (bands[0].empty()) << "the vir file does not decode";
        return bands[0];
    }

    CaptureFolder folder;
};

TEST_P (CapturePolarity, WireLoopBandZeroPeaksPositive)
{
    const auto& c = GetParam();
    juce::MemoryBlock bytes;
    const auto band0 = capture ({{0, 1.0f}}, "wire.vir", bytes);
    std::cout << c.name << " wire band 0 peak " << largestOf (band0) << "\n";
    EXPECT_GT (largestOf (band0), 0.0f);
}

TEST_P (CapturePolarity, IrAndItsNegationGiveTheSameFile)
{
    const auto& c = GetParam();
    juce::MemoryBlock bytes, negatedBytes;
    const auto band0 = capture (knownIr (c.rate, 1.0f), "ir.vir", bytes);
    const auto negatedBand0 = capture (knownIr (c.rate, -1.0f), "negated.vir", negatedBytes);
    std::cout << c.name << " IR band 0 peak " << largestOf (band0) << ", negated IR band 0 peak "
              << largestOf (negatedBand0) << "\n";
    EXPECT_GT (largestOf (band0), 0.0f);
    EXPECT_TRUE (bytes == negatedBytes);
}

// At 48 and 96 kHz the samples at 96 kHz do not depend on the round trip; at the other rates these
// round trips put the peak where the ringing before it is largest (at 192 kHz: between two samples
// at 96 kHz, with ringing of 0.22 of the peak sample).
INSTANTIATE_TEST_SUITE_P (
    Rates, CapturePolarity,
    ::testing::Values (RateCase{"Rate44k", 44100, 1063}, RateCase{"Rate48k", 48000, 1062},
                       RateCase{"Rate88k", 88200, 1068}, RateCase{"Rate96k", 96000, 1062},
                       RateCase{"Rate176k", 176400, 1062}, RateCase{"Rate192k", 192000, 1062}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
