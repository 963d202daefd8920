#pragma once
// Waiting for a JACK device to count its connected output ports as active, and opening a device
// again; header-only, as tests/support itself links no JUCE. Message thread only.
#include "support/Fixtures.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <iostream>

namespace pellmix_test
{
// Opens `setup` on the manager, which closeAudioDevice() closed. Registering JUCE's JACK client
// again can collide with another test's client of the same name for a moment: try a few times. A
// failed open makes the manager forget the device's name (restartLastAudioDevice() would then do
// nothing), so every attempt opens the setup kept before the first. True when a device is open.
inline bool reopenAudioDevice (juce::AudioDeviceManager& manager,
                               const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    for (int attempt = 0; attempt < 5 && manager.getCurrentAudioDevice() == nullptr; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (200 * attempt);
        manager.setAudioDeviceSetup (setup, false);
    }
    return manager.getCurrentAudioDevice() != nullptr;
}

// Runs the message loop until the manager's device counts `count` active outputs; true when it
// does. JUCE's JACK device reads whether its ports are connected when it opens, and again, through
// the message loop, at each notice of a connection change. Under load it can read them before the
// server's graph shows the connections it has just made, and then counts none although all are
// connected; the notices that would make it read again may all have come already, and a
// connection made and undone elsewhere on the server (which sends more) does not always help
// either. So when the count does not come within a fair time, the device is closed and opened
// again, which reads the connections afresh (its clients long since in the graph); a few rounds.
// Reopening replaces the device (pointers to it are stale) and disconnects every other client
// from its ports: `beforeReopen`, when given, is called first, for a test to make its
// connections again at the start its callbacks then hear.
inline bool waitForActiveOutputs (juce::AudioDeviceManager& manager, const JackServer& server, int count,
                                  const std::function<void()>& beforeReopen = {})
{
    const auto active = [&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return device == nullptr ? 0 : device->getActiveOutputChannels().countNumberOfSetBits();
    };
    const auto setup = manager.getAudioDeviceSetup();
    constexpr int rounds = 3, roundMs = 3000, noticeEveryMs = 500;
    for (int round = 0; round < rounds; ++round)
    {
        if (round > 0)
        {
            std::cout << "the JACK device counted " << active() << " of " << count
                      << " outputs active; it is opened again\n";
            if (beforeReopen)
                beforeReopen();
            manager.closeAudioDevice();
            if (!reopenAudioDevice (manager, setup))
                continue;
        }
        auto nextNotice = juce::Time::getMillisecondCounter() + (juce::uint32)noticeEveryMs;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)roundMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (active() == count)
                return true;
            if (juce::Time::getMillisecondCounter() >= nextNotice)
            {
                server.ports().sendConnectionNotices();
                nextNotice += (juce::uint32)noticeEveryMs;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
    return active() == count;
}
} // namespace pellmix_test
