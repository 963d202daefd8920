/*
 * Implements the JackPorts queries through a file-local Client that opens on the named server when
 * it is built and closes when it goes out of scope, so each call connects, asks JACK and
 * disconnects, and nothing but the server's name is kept between calls. portsOf turns JACK's
 * null-terminated name array into a sorted vector. The waiting methods call ports() again every 20
 * ms through waitUntil, and each of those calls opens and closes a client of its own.
 */
#include "JackPorts.h"
#include "WaitUntil.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

namespace pellmix_test
{
namespace
{
class Client
{
public:
    explicit Client (const std::string& server)
    {
        // The process id and a per-process counter give each client its own name, for example
        // "pellmix-1234-1" and then "pellmix-1234-2", so two clients open at once in one process,
        // or in two test processes, never ask for the same name.
        static std::atomic<int> counter{0};
        const auto name = "pellmix-" + std::to_string (getpid()) + "-" + std::to_string (++counter);
        jack_status_t status{};
        // JackNoStartServer keeps JACK from starting a server when the named one is absent, and
        // JackUseExactName makes the open fail rather than take another name. In either failure
        // client stays null, which every caller checks.
        client = jack_client_open (name.c_str(),
                                   (jack_options_t)(JackNoStartServer | JackServerName | JackUseExactName),
                                   &status, server.c_str());
    }
    ~Client()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;

    jack_client_t* get() const { return client; }

private:
    jack_client_t* client = nullptr;
};

std::vector<std::string> portsOf (jack_client_t* client, const std::string& pattern)
{
    std::vector<std::string> names;
    if (client == nullptr)
        return names;
    // An empty pattern is passed as null, which makes JACK list every port.
    if (const char** found = jack_get_ports (client, pattern.empty() ? nullptr : pattern.c_str(), nullptr, 0))
    {
        for (const char** p = found; *p != nullptr; ++p)
            names.emplace_back (*p);
        // JACK allocated the array, so it is released with jack_free and not delete.
        jack_free (found);
    }
    // Sorting keeps the order the same from one poll or call to the next.
    std::sort (names.begin(), names.end());
    return names;
}

} // namespace

JackPorts::JackPorts (std::string serverName)
    : server (std::move (serverName))
{
}

std::vector<std::string> JackPorts::ports (const std::string& pattern) const
{
    Client client (server);
    return portsOf (client.get(), pattern);
}

std::vector<std::string> JackPorts::waitForPorts (const std::string& pattern, size_t count,
                                                  std::chrono::milliseconds timeout) const
{
    std::vector<std::string> found;
    // The assignment inside the condition keeps the list from the last poll, so nothing needs to
    // be queried again once the wait ends.
    waitUntil ([&] { return (found = ports (pattern)).size() >= count; }, timeout, 20ms);
    // A partial list after the timeout is dropped, so callers get either at least count ports or
    // none.
    if (found.size() < count)
        found.clear();
    return found;
}

std::string JackPorts::waitForClient (const std::string& clientPattern,
                                      const std::vector<std::string>& portNames,
                                      std::chrono::milliseconds timeout) const
{
    // regex_match must match the whole client name, not just a part of it.
    const std::regex wanted (clientPattern, std::regex::extended);
    std::string found;
    waitUntil (
        [&]
        {
            std::map<std::string, std::set<std::string>> byClient;
            for (const auto& full : ports())
            {
                const auto colon = full.find (':');
                const auto client = full.substr (0, colon);
                // Names with no colon are skipped; the port's short name is the text after the
                // first colon.
                if (colon != std::string::npos && std::regex_match (client, wanted))
                    byClient[client].insert (full.substr (colon + 1));
            }
            // byClient is ordered by name, so when several clients qualify the first in name order
            // is returned. With an empty portNames, the first matching client qualifies at once.
            for (const auto& entry : byClient)
            {
                const auto& names = entry.second;
                if (std::all_of (portNames.begin(), portNames.end(),
                                 [&] (auto& n) { return names.count (n) > 0; }))
                {
                    found = entry.first;
                    return true;
                }
            }
            return false;
        },
        timeout, 20ms);
    return found;
}

bool JackPorts::waitForNoPorts (const std::string& pattern, std::chrono::milliseconds timeout) const
{
    return waitUntil ([&] { return ports (pattern).empty(); }, timeout, 20ms);
}

bool JackPorts::connect (const std::string& from, const std::string& to) const
{
    Client client (server);
    if (client.get() == nullptr)
        return false;
    const int result = jack_connect (client.get(), from.c_str(), to.c_str());
    // EEXIST means the ports were already connected, which also counts as success.
    return result == 0 || result == EEXIST;
}

bool JackPorts::sendConnectionNotices() const
{
    Client client (server);
    if (client.get() == nullptr)
        return false;
    // A physical capture port is an output of the graph; a physical playback port an input.
    const auto first = [&] (unsigned long flags)
    {
        std::string name;
        if (const char** found =
                jack_get_ports (client.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags))
        {
            if (found[0] != nullptr)
                name = found[0];
            jack_free (found);
        }
        return name;
    };
    const auto from = first (JackPortIsOutput), to = first (JackPortIsInput);
    // The && chain tries the disconnect only after the connect succeeded; if the disconnect fails,
    // the connection stays in place.
    return !from.empty() && !to.empty() && jack_connect (client.get(), from.c_str(), to.c_str()) == 0 &&
           jack_disconnect (client.get(), from.c_str(), to.c_str()) == 0;
}

bool JackPorts::setBufferSize (int frames) const
{
    Client client (server);
    return client.get() != nullptr && jack_set_buffer_size (client.get(), (jack_nframes_t)frames) == 0;
}

std::string JackPorts::listing() const
{
    Client client (server);
    if (client.get() == nullptr)
        return "(no client could be opened on JACK server \"" + server + "\")\n";
    std::string text;
    for (const auto& name : portsOf (client.get(), {}))
    {
        text += name + "\n";
        if (const char** connections =
                jack_port_get_all_connections (client.get(), jack_port_by_name (client.get(), name.c_str())))
        {
            for (const char** c = connections; *c != nullptr; ++c)
                text += std::string ("   ") + *c + "\n";
            jack_free (connections);
        }
    }
    return text;
}
} // namespace pellmix_test
