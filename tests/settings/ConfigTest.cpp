// The configuration singleton: defaults, listeners and their broadcasts, a log that is a pipe or
// cannot be cut by the framework.
#include "settings/ConfigFixture.h"
#include "support/HostileFiles.h"

#include <vector>

namespace
{
// Records each callback into a shared vector as a pair of this listener's id and a code, so one
// vector shows the order in which every listener heard every broadcast.
struct RecordingListener : PellmixConfig::Listener
{
    // The sink is held by reference, so the vector must outlive the listener; all listeners of a
    // test share one vector.
    RecordingListener (int listenerId, std::vector<std::pair<int, int>>& sink)
        : id (listenerId)
        , calls (sink)
    {
    }
    // A colour broadcast records its index, 0 to 7, which stays below the codes of the two
    // switches.
    void colourSettingChanged (int index) override { calls.emplace_back (id, index); }
    // Tooltips record 100 for off and 101 for on; processing records 200 and 201, so the three
    // kinds of call never share a code.
    void tooltipsChanged (bool on) override { calls.emplace_back (id, on ? 101 : 100); }
    void processingChanged (bool on) override { calls.emplace_back (id, on ? 201 : 200); }
    int id;
    std::vector<std::pair<int, int>>& calls;
};
} // namespace

using Config = ConfigFixture;

TEST_F (Config, DefaultsAfterTheFirstInstance)
{
    // One expected ARGB value per colour index, in index order, compared as raw 32-bit values.
    const juce::uint32 expected[] = {0xffffff00, 0xffff0000, 0xff0000ff, 0xff8766b8,
                                     0xffffffff, 0xff008000, 0xff000000, 0xff2f2f2f};
    for (int i = 0; i < PellmixConfig::numColours; ++i)
        EXPECT_EQ (config->getColourByIndex (i)->getARGB(), expected[i]) << "colour " << i;
    // Index 8 is the first past the last of the eight colours, and -1 the first before them: both
    // give null rather than a colour.
    EXPECT_EQ (config->getColourByIndex (8), nullptr);
    EXPECT_EQ (config->getColourByIndex (-1), nullptr);

    EXPECT_EQ (config->captureSlot, -1);
    EXPECT_EQ (config->captureState, PellmixCaptureHandOff::idle);
    EXPECT_TRUE (config->toolTip);
    EXPECT_TRUE (config->processingEnabled);
    EXPECT_TRUE (config->project.eqOn);
    EXPECT_EQ (config->audioDeviceReady, 0) << "an output device opened: no first-run dialog";
    // All eight records start alike: length 1792, no file and not marked changed.
    ASSERT_EQ (config->project.irRecords.size(), 8);
    for (const auto& r : config->project.irRecords)
    {
        EXPECT_EQ (r.length, 1792);
        EXPECT_EQ (r.path, juce::File());
        EXPECT_FALSE (r.changed);
    }
    EXPECT_EQ (config->settings.sampleRate, 44100);
    EXPECT_EQ (config->settings.bufferSize, 512);
    EXPECT_TRUE (config->previewThread.isThreadRunning());
    EXPECT_EQ (config->previewThread.getThreadName(), "audio file preview");

    // The empty name checks the maker folder itself; the others are the folders created under it
    // at start.
    for (auto name : {"", "Vantrel Melvane", "Temp", "Impulses", "Samples", "Docs"})
        EXPECT_TRUE (makerFolder().getChildFile (name).isDirectory()) << name;
    // Settings are only written on a save, while the log is created by the start itself.
    EXPECT_FALSE (config->settings.getSettingsFile().exists()) << "nothing is saved at start";
    EXPECT_TRUE (config->logFile != nullptr && config->logFile->existsAsFile());
}

// Broadcasts go out in the reverse order of registration; a null listener is skipped, and adding
// one twice neither doubles its calls nor moves it.
TEST_F (Config, BroadcastsReachTheLastRegisteredListenerFirst)
{
    std::vector<std::pair<int, int>> calls;
    RecordingListener a (1, calls), b (2, calls), c (3, calls);
    config->addListener (&a);
    config->addListener (&b);
    config->addListener (nullptr);
    config->addListener (&c);
    // Since the expected order below is 3, 2, 1, this second add leaves a in its first place
    // rather than making it the most recent.
    config->addListener (&a); // already registered: still one call per broadcast

    // Registered a, b, c, so the colour broadcast of index 4 gives {3,4}, {2,4}, {1,4}; processing
    // off then gives code 200 in the same order.
    config->notifyColourChanged (4);
    config->notifyProcessingChanged (false);
    EXPECT_EQ (calls,
               (std::vector<std::pair<int, int>>{{3, 4}, {2, 4}, {1, 4}, {3, 200}, {2, 200}, {1, 200}}));

    calls.clear();
    // Tooltips start on, so the first toggle broadcasts off (100) and the second on (101), ending
    // where they began.
    config->toggleTooltips();
    config->toggleTooltips();
    EXPECT_TRUE (config->toolTip);
    EXPECT_EQ (calls, (std::vector<std::pair<int, int>>{
                          {3, 100}, {2, 100}, {1, 100}, {3, 101}, {2, 101}, {1, 101}}));
}

// Removing a listener that was never added, or null, changes nothing; removing a registered one
// drops only it.
TEST_F (Config, RemovedListenersHearNothing)
{
    std::vector<std::pair<int, int>> calls;
    RecordingListener a (1, calls), b (2, calls), c (3, calls), never (4, calls);
    for (auto* l : {&a, &b, &c})
        config->addListener (l);
    // With b gone, the order is c then a: {3,2}, {1,2}.
    config->removeListener (&b);
    config->removeListener (&never);
    config->removeListener (nullptr);
    config->notifyColourChanged (2);
    EXPECT_EQ (calls, (std::vector<std::pair<int, int>>{{3, 2}, {1, 2}}));

    calls.clear();
    // A listener added again after its removal counts as new, and it is called first.
    config->addListener (&b); // back, now the most recent
    config->removeListener (&a);
    config->removeListener (&c);
    config->notifyTooltipsChanged (true);
    EXPECT_EQ (calls, (std::vector<std::pair<int, int>>{{2, 101}}));
    // Removes the last listener of this test, so none of its listeners stays registered.
    config->removeListener (&b);
}

// Every colour is first set to one non-default value, so a restore of each index is visible.
TEST_F (Config, ResetColoursRestoresDefaultsAndSendsEightBroadcastsInOrder)
{
    for (int i = 0; i < PellmixConfig::numColours; ++i)
        *config->getColourByIndex (i) = juce::Colour (0x12345678u);

    std::vector<std::pair<int, int>> calls;
    RecordingListener a (1, calls), b (2, calls);
    config->addListener (&a);
    config->addListener (&b);
    // The reset broadcasts index 0 to 7 in turn, each to b then a, which makes 16 calls.
    config->resetColours();

    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 8; ++i)
    {
        expected.emplace_back (2, i);
        expected.emplace_back (1, i);
        EXPECT_EQ (*config->getColourByIndex (i), PellmixConfig::getDefaultColour (i));
    }
    EXPECT_EQ (calls, expected);
    // The named grid colour ends at the default checked for index 7 in the first test, so the
    // reset reaches that field too.
    EXPECT_EQ (config->gridColour.getARGB(), 0xff2f2f2fu);
}

// A log that is a named pipe is not opened: the framework's logger opens it read-write, so the
// open passes, and its writes block once the pipe holds 64 kB that nobody reads.
class ConfigWithPipeLog : public ConfigFixture
{
protected:
    // The folder and the pipe must exist before the fixture builds the config, because the log is
    // looked at during the start.
    void SetUp() override
    {
        ASSERT_TRUE (makerFolder().getChildFile ("Vantrel Melvane").createDirectory());
        ASSERT_TRUE (pellmix_test::makeHostilePath (logPath(), "fifo"));
        ConfigFixture::SetUp();
    }
    // Returned as a std::string because the hostile-file helpers take their paths in that form.
    std::string logPath() const
    {
        return makerFolder()
            .getChildFile ("Vantrel Melvane/VantrelMelvane.log")
            .getFullPathName()
            .toStdString();
    }
};

TEST_F (ConfigWithPipeLog, IsLeftAloneAndNothingIsLoggedToIt)
{
    // Neither a logger nor a log file is made when the log is a pipe.
    EXPECT_EQ (config->logger, nullptr);
    EXPECT_EQ (config->logFile, nullptr);
    // The pipe is still there as a pipe: the start neither replaced nor removed it.
    EXPECT_TRUE (pellmix_test::isHostilePath (logPath(), "fifo"));
}

// A log that the framework's logger cannot cut (a sparse file of 2 GiB: NUL bytes to its end) is
// dropped at start and a new one begun within the cap, which says so.
class ConfigWithSparseLog : public ConfigFixture
{
protected:
    // As with the pipe, the sparse file must be in place before the config starts.
    void SetUp() override
    {
        ASSERT_TRUE (makerFolder().getChildFile ("Vantrel Melvane").createDirectory());
        ASSERT_TRUE (pellmix_test::makeHostilePath (log().getFullPathName().toStdString(), "sparse-2GiB"));
        ConfigFixture::SetUp();
    }
    juce::File log() const { return makerFolder().getChildFile ("Vantrel Melvane/VantrelMelvane.log"); }
};

TEST_F (ConfigWithSparseLog, IsDroppedAndTheNewLogStaysWithinItsCap)
{
    // A logger exists, so a new log was begun in place of the dropped one.
    ASSERT_NE (config->logger, nullptr);
    // An ASSERT ends the test here when the size is over, so the read below never loads a file
    // that may still be 2 GiB.
    ASSERT_LE (log().getSize(), 131072); // read only then
    const auto text = log().loadFileAsString();
    EXPECT_TRUE (text.contains ("Vantrel Melvane")) << text;
    EXPECT_TRUE (text.contains ("The log held only NUL bytes")) << text;
    // No file matching the aside naming exists: a log of NUL bytes only is dropped, not kept
    // aside.
    EXPECT_EQ (log().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.damaged*"), 0);
}
