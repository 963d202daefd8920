// The JACK server under the running program stops and starts again, at the same rate or another:
// the user is told once, the player shows that nothing plays, the program looks for the device at
// a slow pace without starting a server, opens the same device again when the server is back, and
// nothing is heard until Play, which is then heard at the device's new rate where the file was
// left, recorded at its ports by an independent client from the device's first block on. A file
// opened while the device is away has its whole length. A device that stops calling back without
// saying so is found as well, and none that runs is taken for lost.
#include "PlayerTestSupport.h"
#include "app/MainContentComponent.h"
#include "app/PellmixDeviceWatcher.h"
#include "engine/EngineTestHelpers.h"
#include "engine/JackRecorder.h"
#include "support/ActiveOutputs.h"
#include "support/ListenerChecks.h"
#include "support/TestSignals.h"
#include "support/ToneFit.h"

#include <unistd.h>

using player_test::pump;
using player_test::pumpUntil;

namespace
{
constexpr int rateBefore = 44100, period = 512;
constexpr double toneHz = 1000.0;

struct ComeBackCase
{
    const char* name;
    int rateAfter;
};

void PrintTo (const ComeBackCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceAway : public player_test::PlayerFixture
{
protected:
    DeviceAway()
        : PlayerFixture ({rateBefore, period, 2, 4, true})
    {
    }

    // Whether a server of the test's name runs, asked by jack_wait (which starts none).
    bool serverRuns() const
    {
        const auto r = pellmix_test::run ({"jack_wait", "-s", env.jack.name(), "-c"}, {},
                                          std::chrono::milliseconds (5000));
        return r.output.find ("not running") == std::string::npos &&
               r.output.find ("running") != std::string::npos;
    }

    std::string log() const { return config->logFile->loadFileAsString().toStdString(); }
};

class DeviceComesBack : public DeviceAway, public ::testing::WithParamInterface<ComeBackCase>
{
};

// An audio callback of the manager that, once armed, connects a recorder to the device's outputs
// when the device starts: the manager tells its callbacks of the start before the device calls any
// of them, so the recorder hears the device's first block. It waits for two of the recorder's
// cycles, after which the connection is in the graph of every cycle. Silent itself.
class ConnectAtStart : public juce::AudioIODeviceCallback
{
public:
    explicit ConnectAtStart (engine_test::JackRecorder& r)
        : recorder (r)
    {
    }

    void arm() { armed = true; }
    bool connected() const { return done; }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        if (!armed)
            return;
        armed = false;
        const auto outputs = recorder.findOutputs ("^JUCEJack[^:]*:out_");
        done = outputs.size() == 4 && recorder.connect (outputs) && recorder.waitForCycles (2);
    }
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
    }
    void audioDeviceStopped() override {}

private:
    engine_test::JackRecorder& recorder;
    bool armed = false, done = false;
};
} // namespace

TEST_P (DeviceComesBack, TheUserIsToldOnceAndPlayIsHeardAtTheDevicesRateOnceItIsBack)
{
    const auto c = GetParam();
    // A tone at the rate the device comes back at: heard then sample for sample as the file holds it.
    engine_test::writeWav (media ("tone.wav").getFullPathName().toStdString(),
                           pellmix_test::sine (c.rateAfter * 8, toneHz, c.rateAfter, 0.25f), c.rateAfter);
    MainContentComponent content;
    auto& p = *content.getPlayer();
    auto& watcher = *content.getDeviceWatcher();
    p.targetList->addFiles ({media ("tone.wav").getFullPathName()});
    p.buttonClicked (p.listenTargetButton.get()); // heard dry
    ASSERT_TRUE (p.loadEntry (p.targetList->model->selectEntry (0), true));
    ASSERT_TRUE (pumpUntil ([&] { return p.transportSource.getCurrentPosition() > 0.3; }, 10000))
        << "it plays";
    ASSERT_TRUE (alerts.boxes.empty());

    env.jack.stop();
    ASSERT_TRUE (pumpUntil ([&] { return !alerts.boxes.empty(); }, 10000)) << "the user is told";
    EXPECT_EQ (alerts.boxes[0].title, PellmixDeviceWatcher::boxTitle);
    EXPECT_EQ (alerts.boxes[0].message, PellmixDeviceWatcher::boxText);
    EXPECT_EQ (alerts.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (p.transportState, PellmixPlayer::paused) << "the player shows that nothing plays";
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_TRUE (watcher.isWaitingForDevice());
    EXPECT_NE (
        log().find ("The audio device JACK \"system\" went away; it will be opened again when it is back"),
        std::string::npos)
        << log();

    // While it is away: looked for at a slow pace, with no server started and nothing more said.
    pump (2 * PellmixDeviceWatcher::retryIntervalMs + 500);
    EXPECT_FALSE (serverRuns()) << "no server was started";
    EXPECT_EQ (alerts.boxes.size(), 1u) << "told once";
    EXPECT_TRUE (watcher.isWaitingForDevice());

    // Play and Pause meanwhile: the pause waits for no block, as no device will ask for one (the
    // framework's stop waited up to 500 times 2 ms).
    p.transportAction (PellmixPlayer::playAction);
    const auto pauseStart = juce::Time::getMillisecondCounterHiRes();
    p.transportAction (PellmixPlayer::pauseAction);
    const double pauseMs = juce::Time::getMillisecondCounterHiRes() - pauseStart;
    std::cout << c.name << ": Pause while the device is away took " << pauseMs << " ms\n";
    EXPECT_LT (pauseMs, 500.0);
    EXPECT_FALSE (p.transportSource.isPlaying());

    // The recorder is on the server before the device opens again, and hears its first block.
    const auto pausedAt = p.transportSource.getNextReadPosition();
    ASSERT_TRUE (env.jack.start ({c.rateAfter, period, 2, 4, true})) << env.jack.logText();
    engine_test::JackRecorder recorder{4, (size_t)c.rateAfter * 30};
    std::string error;
    ASSERT_TRUE (recorder.open ("pellmix_back_recorder_" + std::to_string (getpid()), error)) << error;
    ConnectAtStart connectAtStart (recorder);
    auto& manager = *getSharedAudioDeviceManager();
    manager.addAudioCallback (&connectAtStart);
    connectAtStart.arm();
    recorder.start();

    const auto isBack = [&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return !watcher.isWaitingForDevice() && device != nullptr && device->isOpen();
    };
    ASSERT_TRUE (pumpUntil (isBack, 30000)) << "the same device is open again\n" << log();
    ASSERT_TRUE (connectAtStart.connected()) << env.jack.ports().listing();
    auto* device = manager.getCurrentAudioDevice();
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getCurrentSampleRate(), (double)c.rateAfter);
    EXPECT_NE (log().find ("The audio device JACK \"system\" is back"), std::string::npos) << log();
    EXPECT_NE (log().find ("Sample rate: " + std::to_string (c.rateAfter) + " Hz"), std::string::npos)
        << log();
    ASSERT_TRUE (pellmix_test::waitForActiveOutputs (manager, env.jack, 4, [&] { connectAtStart.arm(); }))
        << env.jack.ports().listing();
    ASSERT_TRUE (connectAtStart.connected()) << env.jack.ports().listing();

    // Nothing plays until Play, and the file stays where the pause left it.
    pump (400);
    EXPECT_EQ (p.transportState, PellmixPlayer::paused);
    EXPECT_NEAR (p.transportSource.getCurrentPosition(), (double)pausedAt / rateBefore, 1.0 / c.rateAfter)
        << "the place where the file was left, within a sample";
    const size_t beforePlay = recorder.recordedFrames();
    p.transportAction (PellmixPlayer::playAction);
    ASSERT_TRUE (p.transportSource.isPlaying());
    pump (1200);
    const auto recording = recorder.finish();
    manager.removeAudioCallback (&connectAtStart);
    EXPECT_FALSE (recorder.overflowed());

    ASSERT_GT (beforePlay, (size_t)c.rateAfter / 4);
    for (int port = 0; port < 4; ++port)
    {
        const auto& heard = recording[(size_t)port];
        float peak = 0.0f;
        for (size_t i = 0; i < beforePlay; ++i)
            peak = std::max (peak, std::abs (heard[i]));
        std::cout << c.name << ": port " << port + 1 << " while paused after the device came back: peak "
                  << peak << ", first samples " << heard[0] << " " << heard[1] << " " << heard[2] << "\n";
        EXPECT_EQ (peak, 0.0f) << "sound on port " << port + 1 << " before Play";
    }

    const auto& out = recording[0];
    const size_t onset = pellmix_test::firstSound (out, beforePlay);
    const size_t count = (size_t)c.rateAfter / 2;
    ASSERT_LT (onset + 1024 + count, out.size()) << "Play is heard";
    const auto fit = pellmix_test::fitTone (out.data() + onset + 1024, count, toneHz, c.rateAfter);
    std::cout << c.name << ": error against the " << toneHz << " Hz tone at " << c.rateAfter
              << " Hz: " << fit.errorDb << " dB\n";
    EXPECT_LT (fit.errorDb, -80.0) << "the tone at the device's new rate";
    EXPECT_EQ (alerts.boxes.size(), 1u) << "told once";
}

INSTANTIATE_TEST_SUITE_P (Rates, DeviceComesBack,
                          ::testing::Values (ComeBackCase{"AtTheSameRate", rateBefore},
                                             ComeBackCase{"AtAnotherRate", 48000}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A choice the user makes while the device is away (here "<< none >>" in the device dialog, which
// asks the manager for no device) stands: the device that went away is not opened over it.
TEST_F (DeviceAway, AChoiceMadeMeanwhileStands)
{
    MainContentComponent content;
    auto& watcher = *content.getDeviceWatcher();
    env.jack.stop();
    ASSERT_TRUE (pumpUntil ([&] { return watcher.isWaitingForDevice(); }, 10000));

    auto& manager = *getSharedAudioDeviceManager();
    auto none = manager.getAudioDeviceSetup();
    none.inputDeviceName = none.outputDeviceName = {};
    EXPECT_EQ (manager.setAudioDeviceSetup (none, true), juce::String());

    ASSERT_TRUE (env.jack.start ({rateBefore, period, 2, 4, true})) << env.jack.logText();
    pump (2 * PellmixDeviceWatcher::retryIntervalMs + 500);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (watcher.isWaitingForDevice());
    EXPECT_EQ (alerts.boxes.size(), 1u);
}

namespace
{
struct LengthCase
{
    const char* name;
    int rateAfter;
};

void PrintTo (const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileOpenedWhileAway : public DeviceAway, public ::testing::WithParamInterface<LengthCase>
{
};
} // namespace

// A file opened while the device is away (here 1 s at 22.05 kHz, the device having run at 44.1
// kHz) has its whole length, in the transport and in the position bar, and keeps it when the
// device comes back, at the rate it had or at another.
TEST_P (FileOpenedWhileAway, HasItsWholeLengthThenAndWhenTheDeviceIsBack)
{
    constexpr double fileRate = 22050.0;
    engine_test::writeWav (media ("tone.wav").getFullPathName().toStdString(),
                           pellmix_test::sine ((int)fileRate, toneHz, fileRate, 0.25f), fileRate);
    MainContentComponent content;
    auto& p = *content.getPlayer();
    auto& watcher = *content.getDeviceWatcher();
    p.targetList->addFiles ({media ("tone.wav").getFullPathName()});
    p.buttonClicked (p.listenTargetButton.get());
    env.jack.stop();
    ASSERT_TRUE (pumpUntil ([&] { return watcher.isWaitingForDevice(); }, 10000));

    ASSERT_TRUE (p.loadEntry (p.targetList->model->selectEntry (0), false));
    const double lengthAway = p.transportSource.getLengthInSeconds();
    const double rangeAway = p.targetProgressSlider->getMaximum();

    ASSERT_TRUE (env.jack.start ({GetParam().rateAfter, period, 2, 4, true})) << env.jack.logText();
    ASSERT_TRUE (pumpUntil ([&] { return !watcher.isWaitingForDevice(); }, 30000)) << log();
    const double lengthBack = p.transportSource.getLengthInSeconds();
    const double rangeBack = p.targetProgressSlider->getMaximum();
    std::cout << GetParam().name << ": length " << lengthAway << " s while away (position bar " << rangeAway
              << " s), " << lengthBack << " s once back (position bar " << rangeBack << " s)\n";
    EXPECT_NEAR (lengthAway, 1.0, 1e-3);
    EXPECT_NEAR (rangeAway, 1.0, 1e-3);
    EXPECT_NEAR (lengthBack, 1.0, 1e-3);
    EXPECT_NEAR (rangeBack, 1.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Rates, FileOpenedWhileAway,
                          ::testing::Values (LengthCase{"BackAtTheSameRate", rateBefore},
                                             LengthCase{"BackAtAnotherRate", 48000}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
// A device of the test's own that calls back from a thread of its own at the pace of a real one,
// until it is told to stall: then it calls nothing more while it stays open and playing, as JUCE's
// ALSA device does when its thread ends on a failed read or write. Its first block may come late.
class StallingDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    static constexpr int block = 512;
    static constexpr double rate = 48000.0;

    explicit StallingDevice (int firstBlockDelayMs)
        : juce::AudioIODevice ("stalling", "Stalling")
        , juce::Thread ("stalling device")
        , firstDelayMs (firstBlockDelayMs)
    {
    }
    ~StallingDevice() override { close(); }

    void stall() { stalled = true; }

    juce::StringArray getOutputChannelNames() override { return {"out 1", "out 2"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        active = outputs;
        opened = true;
        startThread();
        return {};
    }
    void close() override
    {
        stop();
        stopThread (5000);
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || newCallback == callback)
            return;
        newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (lock);
        callback = newCallback;
        startedMs = juce::Time::getMillisecondCounter();
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override
    {
        const juce::ScopedLock sl (lock);
        return callback != nullptr;
    }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, block);
        while (!threadShouldExit())
        {
            {
                const juce::ScopedLock sl (lock);
                const bool due = callback != nullptr && juce::Time::getMillisecondCounter() - startedMs >=
                                                            (juce::uint32)firstDelayMs;
                if (due && !stalled)
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(),
                                                                2, block, {});
            }
            wait ((int)(1000.0 * block / rate));
        }
    }

    const int firstDelayMs;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::uint32 startedMs = 0;
    juce::BigInteger active;
    std::atomic<bool> opened{false}, stalled{false};
};

// The type of that device: it always lists it. Only the first device it makes is slow to start.
class StallingType : public juce::AudioIODeviceType
{
public:
    StallingType()
        : juce::AudioIODeviceType ("Stalling")
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {"stalling"}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return output == "stalling" ? new StallingDevice (made++ == 0 ? firstDeviceDelayMs : 0) : nullptr;
    }

    static constexpr int firstDeviceDelayMs = 3000; // between one and two of the watcher's intervals
    int made = 0;
};
} // namespace

// The device stops calling back without saying so (open and playing all the same): the watcher
// finds it by the player's heartbeat, tells the user once, pauses the player and opens the device
// again. A device whose first block comes late, and one set up for no channel, are not lost.
TEST_F (DeviceAway, ADeviceThatStopsCallingBackIsFoundByItsHeartbeat)
{
    auto& manager = *getSharedAudioDeviceManager();
    manager.addAudioDeviceType (std::make_unique<StallingType>());
    manager.setCurrentAudioDeviceType ("Stalling", true);
    ASSERT_NE (dynamic_cast<StallingDevice*> (manager.getCurrentAudioDevice()), nullptr);
    engine_test::writeWav (
        media ("tone.wav").getFullPathName().toStdString(),
        pellmix_test::sine ((int)StallingDevice::rate * 8, toneHz, StallingDevice::rate, 0.25f),
        StallingDevice::rate);

    MainContentComponent content;
    auto& p = *content.getPlayer();
    auto& watcher = *content.getDeviceWatcher();
    const auto blocks = [&] { return p.audioSourcePlayer.getBlockCount(); };
    p.targetList->addFiles ({media ("tone.wav").getFullPathName()});
    p.buttonClicked (p.listenTargetButton.get());
    ASSERT_TRUE (p.loadEntry (p.targetList->model->selectEntry (0), true));

    // Its first block comes late: not lost.
    pump (2 * PellmixDeviceWatcher::retryIntervalMs + 1000);
    EXPECT_GT (blocks(), 0u) << "it calls back";
    EXPECT_TRUE (alerts.boxes.empty());
    EXPECT_FALSE (watcher.isWaitingForDevice());
    EXPECT_EQ (p.transportState, PellmixPlayer::playing);

    dynamic_cast<StallingDevice*> (manager.getCurrentAudioDevice())->stall();
    const auto stalledMs = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return !alerts.boxes.empty(); }, 4 * PellmixDeviceWatcher::retryIntervalMs))
        << "the stalled device is found";
    std::cout << "the stalled device was found after " << juce::Time::getMillisecondCounter() - stalledMs
              << " ms\n";
    EXPECT_EQ (alerts.boxes[0].message, PellmixDeviceWatcher::boxText);
    EXPECT_EQ (p.transportState, PellmixPlayer::paused);
    EXPECT_NE (log().find ("The audio device Stalling \"stalling\" went away"), std::string::npos) << log();

    const auto stalledAt = blocks();
    ASSERT_TRUE (
        pumpUntil ([&] { return !watcher.isWaitingForDevice(); }, 4 * PellmixDeviceWatcher::retryIntervalMs));
    ASSERT_TRUE (pumpUntil ([&] { return blocks() > stalledAt; }, 2000)) << "the device calls back again";
    EXPECT_NE (log().find ("The audio device Stalling \"stalling\" is back"), std::string::npos) << log();

    // Set up for no channel, the manager leaves it stopped: not lost either.
    auto none = manager.getAudioDeviceSetup();
    none.useDefaultOutputChannels = false;
    none.outputChannels.clear();
    EXPECT_EQ (manager.setAudioDeviceSetup (none, true), juce::String());
    pump (2 * PellmixDeviceWatcher::retryIntervalMs + 1000);
    EXPECT_FALSE (watcher.isWaitingForDevice());
    EXPECT_EQ (alerts.boxes.size(), 1u) << "told once";
}
