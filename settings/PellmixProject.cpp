#include "settings/PellmixProject.h"

#include "engine/PellmixInputFile.h"
#include "settings/PellmixXmlFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// Reads the numbers of one element (an "IR" of slot `slot`, or EQ band `band` when slot is -1)
// held to their ranges, and notes in the report each one that was not taken as stored.
struct HeldReader
{
    const juce::XmlElement& e;
    int slot, band;
    PellmixProjectLoadReport& report;

    // The framework's reading (leading digits and a point, else 0; a missing attribute is 0),
    // held to [lo, hi]; a value that is not finite (NaN, infinite, beyond a double) reads as
    // `fallback`. A text that is not plainly a finite decimal number is noted with what it was
    // read as, even when that lies in range.
    float number (const char* name, float lo, float hi, float fallback) const
    {
        const double value = e.getDoubleAttribute (name);
        const double read = std::isfinite (value) ? value : (double)fallback;
        const double held = juce::jlimit ((double)lo, (double)hi, read);
        const bool misread =
            e.hasAttribute (name) && !(std::isfinite (value) && isPlainDecimal (e.getStringAttribute (name)));
        if (held != read || misread)
            note (name, lo, hi, held, read, misread);
        return (float)held;
    }

    // The framework's reading (leading digits after spaces and a sign, else 0; a missing
    // attribute is 0), held to [lo, hi]. A text that is not plainly the number read is noted
    // with what it was read as, even when that lies in range.
    int integer (const char* name, int lo, int hi) const
    {
        const int value = e.getIntAttribute (name);
        const int taken = juce::jlimit (lo, hi, value);
        const bool misread = e.hasAttribute (name) && !isPlainly (e.getStringAttribute (name), value);
        if (taken != value || misread)
            note (name, lo, hi, taken, value, misread);
        return taken;
    }

    // On when the framework reads a whole number other than 0 (missing: off). A text other than
    // "0" or "1", as the writer writes them, is noted with what it was read as.
    bool onOff (const char* name) const
    {
        const bool on = e.getIntAttribute (name) != 0;
        const auto text = e.getStringAttribute (name).trim();
        if (e.hasAttribute (name) && text != "0" && text != "1")
        {
            note (name, 0, 1, on ? 1 : 0, on ? 1 : 0, true);
            report.heldValues.back().onOff = true;
        }
        return on;
    }

    void note (const char* name, double lo, double hi, double taken, double read = 0.0,
               bool misread = false) const
    {
        report.heldValues.push_back (
            {slot, band, name, e.getStringAttribute (name), lo, hi, taken, read, misread});
    }

    // True when `text` is a decimal number written plainly (spaces around it, a sign, digits with
    // at most one point, an exponent): one the reading takes whole.
    static bool isPlainDecimal (const juce::String& text)
    {
        const auto trimmed = text.trim(); // outlives the pointer into it
        auto p = trimmed.getCharPointer();
        const auto digits = [&p]
        {
            int n = 0;
            for (; p.isDigit(); ++p)
                ++n;
            return n;
        };
        if (*p == '-' || *p == '+')
            ++p;
        int mantissa = digits();
        if (*p == '.')
        {
            ++p;
            mantissa += digits();
        }
        if (mantissa == 0)
            return false;
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '-' || *p == '+')
                ++p;
            if (digits() == 0)
                return false;
        }
        return p.isEmpty();
    }

    // True when `text` is a whole number written plainly (spaces around it, a sign and leading
    // zeros allowed) whose value is `value`: not one the reading cut short or wrapped.
    static bool isPlainly (const juce::String& text, int value)
    {
        const auto trimmed = text.trim();
        const auto digits =
            trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789") &&
               digits.trimCharactersAtStart ("0").length() <= 10 && trimmed.getLargeIntValue() == value;
    }
};

juce::String number (double v)
{
    return v == std::floor (v) && std::abs (v) < 1e15 ? juce::String ((juce::int64)v) : juce::String (v);
}

using Reason = PellmixProjectLoadReport::EmptiedSlot::Reason;

// What the path of a slot left empty holds.
Reason reasonFor (const juce::File& file)
{
    if (file.isDirectory())
        return Reason::folder;
    if (!file.exists())
        return Reason::missing;
    return PellmixInputFile::isRegularFile (file) ? Reason::unreadable : Reason::notRegular;
}

juce::String phrase (Reason reason)
{
    switch (reason)
    {
        case Reason::missing:
            return "is missing";
        case Reason::folder:
            return "is a folder";
        case Reason::notRegular:
            return PellmixInputFile::describe (PellmixInputFile::Refusal::notRegular);
        case Reason::unreadable:
            break;
    }
    return "could not be read";
}

// The order of an IR's values in the report, as the load notes them.
int fieldOrder (const juce::String& field)
{
    const juce::StringArray order{"solo", "mute", "length", "offset", "phase", "gain", "invert"};
    return order.indexOf (field);
}
} // namespace

juce::String PellmixProjectLoadReport::describe (const juce::File& projectFile) const
{
    auto text = "The project was opened, but not all of it as it was stored:\n" +
                projectFile.getFullPathName() + "\n";
    auto slots = emptiedSlots;
    std::stable_sort (slots.begin(), slots.end(),
                      [] (const auto& a, const auto& b) { return a.slot < b.slot; });
    for (const auto& s : slots)
        text << "\nIR " << (s.slot + 1) << " was left empty: its file " << phrase (s.reason) << ":\n    "
             << s.file.getFullPathName();
    for (const auto& v : heldValues)
    {
        text << "\n";
        if (v.slot >= 0)
            text << "IR " << (v.slot + 1) << " " << v.field;
        else if (v.band >= 0)
            text << "EQ band " << (v.band + 1);
        else
            text << "EQ switch";
        text << (v.stored.isEmpty() && !v.misread ? " was missing" : " " + v.stored.quoted()) << ": ";
        if (v.misread)
        {
            text << "read as " << (v.onOff ? juce::String (v.read != 0.0 ? "on" : "off") : number (v.read));
            if (v.taken == v.read)
            {
                text << ".";
                continue;
            }
            text << ", ";
        }
        text << "brought into " << number (v.lowest) << " to " << number (v.highest) << ", now "
             << number (v.taken) << ".";
    }
    return text;
}

PellmixProject::PellmixProject() = default;

void PellmixProject::addIrRecord (const juce::File& path, bool solo, bool mute, int length, int offset,
                                  float phase, bool invert, float gain)
{
    irRecords.add ({false, path, solo, mute, invert, offset, length, phase, gain});
}

void PellmixProject::setIrRecord (int index, const juce::File& path, bool solo, bool mute, int length,
                                  int offset, float phase, bool invert, float gain)
{
    irRecords.set (index, {false, path, solo, mute, invert, offset, length, phase, gain});
}

template <typename Fn>
void PellmixProject::updateRecord (int index, Fn&& change)
{
    if (!juce::isPositiveAndBelow (index, irRecords.size()))
        return;
    auto record = irRecords[index];
    change (record);
    irRecords.set (index, record);
}

void PellmixProject::setIrChanged (int i, bool v)
{
    updateRecord (i, [v] (auto& r) { r.changed = v; });
}
void PellmixProject::setIrPath (int i, const juce::File& v)
{
    updateRecord (i, [&v] (auto& r) { r.path = v; });
}
void PellmixProject::setIrSolo (int i, bool v)
{
    updateRecord (i, [v] (auto& r) { r.solo = v; });
}
void PellmixProject::setIrInvert (int i, bool v)
{
    updateRecord (i, [v] (auto& r) { r.invert = v; });
}
void PellmixProject::setIrMute (int i, bool v)
{
    updateRecord (i, [v] (auto& r) { r.mute = v; });
}
void PellmixProject::setIrLength (int i, int v)
{
    updateRecord (i, [v] (auto& r) { r.length = v; });
}
void PellmixProject::setIrOffset (int i, int v)
{
    updateRecord (i, [v] (auto& r) { r.offset = v; });
}
void PellmixProject::setIrPhase (int i, float v)
{
    updateRecord (i, [v] (auto& r) { r.phase = v; });
}
void PellmixProject::setIrGain (int i, float v)
{
    updateRecord (i, [v] (auto& r) { r.gain = v; });
}

void PellmixProject::noteUnreadableFile (int index, const juce::File& file)
{
    lastLoadReport.emptiedSlots.push_back ({index, file, reasonFor (file)});
}

void PellmixProject::noteOffsetHeld (int index, int stored, int lowest, int highest, int taken)
{
    auto& held = lastLoadReport.heldValues;
    const auto found = std::find_if (
        held.begin(), held.end(), [index] (const auto& v) { return v.slot == index && v.field == "offset"; });
    if (found != held.end())
    {
        found->lowest = lowest;
        found->highest = highest;
        found->taken = taken;
        return;
    }
    if (stored == taken)
        return;
    // Where the load would have noted it: after the slots before and the length of this one.
    const auto before =
        std::find_if (held.begin(), held.end(),
                      [index] (const auto& v)
                      {
                          return v.slot < 0 || v.slot > index ||
                                 (v.slot == index && fieldOrder (v.field) > fieldOrder ("offset"));
                      });
    held.insert (before, {index, 0, "offset", juce::String (stored), (double)lowest, (double)highest,
                          (double)taken, (double)stored, false});
}

bool PellmixProject::load (const juce::File& file, XmlFileProblem* why)
{
    projectFile = file;
    lastLoadReport = {};
    auto doc = readXmlFile (file, maxXmlFileBytes, why);
    if (doc == nullptr || (doc->getChildByName ("IRs") == nullptr && doc->getChildByName ("EQ") == nullptr))
        return false;
    PellmixProjectLoadReport report;

    if (auto* irs = doc->getChildByName ("IRs"))
    {
        // Children past the slot records are ignored: no slot uses them.
        int k = 0;
        for (auto* ir : irs->getChildIterator())
        {
            if (k >= irRecords.size())
                break;
            using namespace PellmixRanges;
            const HeldReader read{*ir, k, 0, report};
            const juce::File path (ir->getStringAttribute ("path"));
            // In the order the writer writes them, which is the report's order.
            const bool solo = read.onOff ("solo");
            const bool mute = read.onOff ("mute");
            const int length = read.integer ("length", lengthMin, lengthMax);
            const int offset = read.integer ("offset", offsetMin, offsetMax);
            const float phase = read.number ("phase", phaseMin, phaseMax, 0.0f);
            const float gain = read.number ("gain", gainMinDb, gainMaxDb, 0.0f);
            const bool invert = read.onOff ("invert");
            setIrRecord (k, path, solo, mute, length, offset, phase, invert, gain);
            setIrChanged (k, true);
            // Nothing there, or a folder: the IR block will not read it. Whatever else the path
            // holds the block reads, and notes when it cannot.
            if (path != juce::File() && !path.existsAsFile())
                report.emptiedSlots.push_back ({k, path, reasonFor (path)});
            ++k;
        }
    }

    if (auto* eq = doc->getChildByName ("EQ"))
    {
        eqOn = HeldReader{*eq, -1, -1, report}.onOff ("on");
        int band = 0;
        for (auto* child : eq->getChildIterator())
        {
            if (band >= numEqBands)
                break;
            const HeldReader read{*child, -1, band, report};
            eqGainsDb[band++] = read.number ("dB", PellmixRanges::gainMinDb, PellmixRanges::gainMaxDb, 0.0f);
        }
        eqChanged = true;
    }
    lastLoadReport = std::move (report);
    return true;
}

bool PellmixProject::save (const juce::File& file)
{
    projectFile = file;

    juce::XmlElement root ("MelvaneProject");
    root.setAttribute ("Version", 1);

    auto* irs = root.createNewChildElement ("IRs");
    for (const auto& r : irRecords)
    {
        auto* ir = irs->createNewChildElement ("IR");
        ir->setAttribute ("path", r.path.getFullPathName());
        ir->setAttribute ("solo", r.solo ? 1 : 0);
        ir->setAttribute ("mute", r.mute ? 1 : 0);
        ir->setAttribute ("length", r.length);
        ir->setAttribute ("offset", r.offset);
        ir->setAttribute ("phase", static_cast<double> (r.phase));
        ir->setAttribute ("gain", static_cast<double> (r.gain));
        ir->setAttribute ("invert", r.invert ? 1 : 0);
    }

    auto* eq = root.createNewChildElement ("EQ");
    eq->setAttribute ("on", eqOn ? 1 : 0);
    for (float gain : eqGainsDb)
        eq->createNewChildElement ("band")->setAttribute ("dB", static_cast<double> (gain));

    // Written through a temporary sibling: a failed write leaves the previous project intact.
    return writeXmlFile (root, file);
}
