// Project record and project file: round trips, hand-written files, a failed write.
#include "engine/PellmixEngine.h"
#include "settings/PellmixProject.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pellmix_test;

namespace
{
// Builds eight records with no file, solo and mute off, length 1792, offset 0, phase 0, invert off
// and gain 0, in the argument order path, solo, mute, length, offset, phase, invert, gain.
PellmixProject makeDefaultProject()
{
    PellmixProject p;
    for (int i = 0; i < 8; ++i)
        p.addIrRecord ({}, false, false, 1792, 0, 0.0f, false, 0.0f);
    return p;
}

using Reason = PellmixProjectLoadReport::EmptiedSlot::Reason;
// Indexed by casting a Reason to int in the report test, so this order must follow the enum's.
const char* const reasonNames[] = {"missing", "folder", "notRegular", "unreadable"}; // by Reason

// Compares the bit patterns, so any rounding in a save and load, or a 0.0 read back as -0.0,
// counts as a difference.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The result of the write is not checked here; a case that needs the file finds out through its
// load.
juce::File writeFile (const TempDir& dir, const char* name, const char* text)
{
    juce::File f (dir.child (name));
    f.replaceWithText (text);
    return f;
}
} // namespace

TEST (ProjectFile, RoundTripKeepsEveryRecordFieldAndGainBitExact)
{
    TempDir dir;
    auto saved = makeDefaultProject();
    const float phases[8] = {12.3f, 0.1f, 99.9f, 1e-7f, 100.0f, 33.333333f, 0.0f, 57.7f};
    const float gains[8] = {-12.0f, 11.5f, -0.1f, 3.0f, 0.0f, -7.77f, 12.0f, 1.0f / 3.0f};
    // Each record differs: solo when i is even, mute when i is a multiple of 3, length 100 + 37i,
    // offset 5i - 3, invert unless i % 4 is 1. Record 1, for example, has solo and mute off,
    // length 137, offset 2 and invert off.
    for (int i = 0; i < 8; ++i)
        saved.setIrRecord (i, juce::File (dir.child ("ir " + std::to_string (i) + ".wav")), i % 2 == 0,
                           i % 3 == 0, 100 + i * 37, i * 5 - 3, phases[i], i % 4 != 1, gains[i]);
    for (int b = 0; b < PellmixProject::numEqBands; ++b)
        saved.eqGainsDb[b] = static_cast<float> (b - 15) * 0.7f;
    saved.eqOn = false;

    auto file = juce::File (dir.child ("project.vmp"));
    ASSERT_TRUE (saved.save (file));

    auto loaded = makeDefaultProject();
    loaded.load (file);
    EXPECT_EQ (loaded.projectFile, file);
    ASSERT_EQ (loaded.irRecords.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        auto a = saved.irRecords[i];
        auto b = loaded.irRecords[i];
        EXPECT_EQ (a.path, b.path) << i;
        EXPECT_EQ (a.solo, b.solo) << i;
        EXPECT_EQ (a.mute, b.mute) << i;
        EXPECT_EQ (a.length, b.length) << i;
        EXPECT_EQ (a.offset, b.offset) << i;
        EXPECT_TRUE (sameBits (a.phase, b.phase)) << i << ": " << a.phase << " vs " << b.phase;
        EXPECT_TRUE (sameBits (a.gain, b.gain)) << i << ": " << a.gain << " vs " << b.gain;
        EXPECT_EQ (a.invert, b.invert) << i;
        // A load marks every record it takes from the file as changed.
        EXPECT_TRUE (b.changed) << i;
    }
    for (int band = 0; band < PellmixProject::numEqBands; ++band)
        EXPECT_TRUE (sameBits (saved.eqGainsDb[band], loaded.eqGainsDb[band])) << band;
    EXPECT_FALSE (loaded.eqOn);
    EXPECT_TRUE (loaded.eqChanged);
}

TEST (ProjectFile, WrittenStructureSeenByAnIndependentReader)
{
    TempDir dir;
    auto project = makeDefaultProject();
    auto file = juce::File (dir.child ("p.vmp"));
    ASSERT_TRUE (project.save (file));

    // The script reads the file apart from the code under test and prints one line per element:
    // its path from the root, then its attributes.
    auto dump = runPythonScript ("settings_xml_dump.py", {file.getFullPathName().toStdString()});
    std::vector<std::string> lines;
    std::istringstream in (dump);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    // Root, IRs, eight IR elements, EQ and 31 bands: 42 lines.
    ASSERT_EQ (lines.size(), 1u + 1u + 8u + 1u + 31u);
    EXPECT_EQ (lines[0], "/MelvaneProject Version=1");
    EXPECT_EQ (lines[1], "/MelvaneProject/IRs");
    // An empty path is written as an empty attribute, and decimals carry one decimal place.
    EXPECT_EQ (lines[2],
               "/MelvaneProject/IRs/IR path= solo=0 mute=0 length=1792 offset=0 phase=0.0 gain=0.0 invert=0");
    EXPECT_EQ (lines[10], "/MelvaneProject/EQ on=1");
    EXPECT_EQ (lines[11], "/MelvaneProject/EQ/band dB=0.0");
}

struct ProjectLoadCase
{
    const char* name;
    const char* xml;
    std::function<void (const PellmixProject&)> check;
};

TEST (ProjectFile, HandWrittenFilesTable)
{
    // Before each load the project has every length at 555, every invert on, only record 5 marked
    // changed and band b at b dB, so anything the file leaves alone shows.
    const ProjectLoadCase cases[] = {
        {"three records replace only records 0 to 2",
         R"(<MelvaneProject><IRs><IR path="/a.wav" length="10"/><IR path="/b.wav"/><X path="/c.wav"/></IRs></MelvaneProject>)",
         [] (const PellmixProject& p)
         {
             EXPECT_EQ (p.irRecords[0].path, juce::File ("/a.wav"));
             EXPECT_EQ (p.irRecords[0].length, 10);
             // The missing length reads as 0 and is then held to the lowest length, 1.
             EXPECT_EQ (p.irRecords[1].length, 1)
                 << "a missing length reads as 0, the length knob's lowest is 1";
             EXPECT_EQ (p.irRecords[2].path, juce::File ("/c.wav")) << "children taken whatever their names";
             for (int i = 0; i < 3; ++i)
                 EXPECT_TRUE (p.irRecords[i].changed);
             for (int i = 3; i < 8; ++i)
             {
                 EXPECT_EQ (p.irRecords[i].length, 555) << i;
                 EXPECT_EQ (p.irRecords[i].changed, i == 5) << "untouched records keep their marks";
             }
             EXPECT_FALSE (p.eqChanged) << "no EQ element leaves the EQ alone";
             // Band 4 keeps the 4.0 set before the load.
             EXPECT_EQ (p.eqGainsDb[4], 4.0f);
         }},
        {"non-numeric text reads as the leading digits, else 0",
         R"(<any><irs><IR solo="yes" mute="1" length="12abc" offset="x" phase="7.5kg" gain="-"/></irs></any>)",
         [] (const PellmixProject& p)
         {
             // "yes" has no leading digits, so it reads as 0, which is off; "1" reads as on.
             EXPECT_FALSE (p.irRecords[0].solo);
             EXPECT_TRUE (p.irRecords[0].mute);
             // "12abc" stops at the first letter: 12. "x" and "-" have no digits and read as 0;
             // "7.5kg" keeps 7.5.
             EXPECT_EQ (p.irRecords[0].length, 12);
             EXPECT_EQ (p.irRecords[0].offset, 0);
             EXPECT_FLOAT_EQ (p.irRecords[0].phase, 7.5f);
             EXPECT_EQ (p.irRecords[0].gain, 0.0f);
         }},
        {"the polarity switch: 1 inverts; 0 or none is normal polarity",
         R"(<MelvaneProject><IRs><IR path="/a.wav" invert="1"/><IR path="/b.wav"/><IR invert="0"/></IRs></MelvaneProject>)",
         [] (const PellmixProject& p)
         {
             EXPECT_TRUE (p.irRecords[0].invert);
             EXPECT_FALSE (p.irRecords[1].invert) << "a file of before the switch was kept";
             EXPECT_FALSE (p.irRecords[2].invert);
             // Record 3 is not in the file, so it keeps the invert set on before the load.
             EXPECT_TRUE (p.irRecords[3].invert) << "an untouched record keeps its switch";
         }},
        {"an EQ with 40 bands takes the first 31, fractional gains kept",
         R"(<MelvaneProject><EQ on="1"><band dB="1.5"/><band dB="-2.25"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="3"/><band dB="-9"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/><band dB="99"/></EQ></MelvaneProject>)",
         [] (const PellmixProject& p)
         {
             EXPECT_TRUE (p.eqOn);
             EXPECT_EQ (p.eqGainsDb[0], 1.5f);
             EXPECT_EQ (p.eqGainsDb[1], -2.25f);
             // Band index 30 is the 31st band and takes -9; the 99s of the nine bands past it are
             // dropped.
             EXPECT_EQ (p.eqGainsDb[30], -9.0f);
             EXPECT_TRUE (p.eqChanged);
         }},
        {"an EQ with 10 bands leaves bands 10 to 30; a missing on switches off",
         R"(<MelvaneProject><EQ><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/><b dB="-1"/></EQ></MelvaneProject>)",
         [] (const PellmixProject& p)
         {
             // An EQ element without an on attribute reads as off.
             EXPECT_FALSE (p.eqOn);
             EXPECT_EQ (p.eqGainsDb[9], -1.0f);
             // Band 10 is past the ten written bands and keeps the 10.0 set before the load.
             EXPECT_EQ (p.eqGainsDb[10], 10.0f);
             EXPECT_TRUE (p.eqChanged);
         }},
        {"more than eight records: the eight slot records only",
         R"(<P><IRs><IR length="1"/><IR length="2"/><IR length="3"/><IR length="4"/><IR length="5"/><IR length="6"/><IR length="7"/><IR length="8"/><IR length="9"/><IR length="10"/></IRs></P>)",
         [] (const PellmixProject& p)
         {
             // The ninth and tenth records are ignored; the eighth takes length 8.
             ASSERT_EQ (p.irRecords.size(), 8);
             EXPECT_EQ (p.irRecords[7].length, 8);
         }},
        {"a file that does not parse changes nothing but the project file",
         "<MelvaneProject><IRs><IR length=\"1\"",
         [] (const PellmixProject& p)
         {
             // A file that does not parse leaves the length, the mark and the EQ as they were;
             // only the project file is set.
             EXPECT_EQ (p.irRecords[0].length, 555);
             EXPECT_FALSE (p.irRecords[0].changed);
             EXPECT_FALSE (p.eqChanged);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir dir;
        auto project = makeDefaultProject();
        for (int i = 0; i < 8; ++i)
        {
            // Length 555 and invert on are values the file cases do not write, so a record the
            // load did not touch can be told apart.
            project.setIrLength (i, 555);
            project.setIrInvert (i, true);
        }
        // Only record 5 is marked, to show that the load leaves the marks of records it did not
        // touch.
        project.setIrChanged (5, true);
        for (int b = 0; b < PellmixProject::numEqBands; ++b)
            project.eqGainsDb[b] = static_cast<float> (b);
        auto file = writeFile (dir, "case.vmp", c.xml);
        project.load (file);
        EXPECT_EQ (project.projectFile, file);
        c.check (project);
    }
}

// Values a project file can hold but no control offers are held to the controls' ranges: phase
// 0 to 100, gains -12 to 12 dB, length 1 to 2048, offset -2047 to 191999 (the last sample of the
// longest IR a slot keeps); a decimal that is not finite reads as 0.
TEST (ProjectFile, ValuesAreHeldToTheRangesOfTheControls)
{
    struct Case
    {
        const char* phase;
        const char* gain;
        const char* length;
        const char* offset;
        const char* band;
        float expectedPhase, expectedGain;
        int expectedLength, expectedOffset;
        float expectedBand;
    };
    // The first row is held at each range's edge: phase -1 to 0, gain 1000 to 12, length 0 to 1,
    // offset -1000000 to -2047 and band 1e6 to 12. The NaN, inf and 1e400 rows, the last being
    // beyond a double, are not finite and read as 0.
    const Case cases[] = {
        {"-1", "1000", "0", "-1000000", "1e6", 0.0f, 12.0f, 1, -2047, 12.0f},
        {"250", "-1e30", "5000", "1000000000", "-50", 100.0f, -12.0f, 2048, 191999, -12.0f},
        {"nan", "NaN", "2048", "191999", "nan", 0.0f, 0.0f, 2048, 191999, 0.0f},
        {"inf", "-inf", "1", "-2047", "inf", 0.0f, 0.0f, 1, -2047, 0.0f},
        {"1e400", "-1e400", "1792", "0", "-1e400", 0.0f, 0.0f, 1792, 0, 0.0f},
        {"99.9", "-11.5", "300", "-20", "11", 99.9f, -11.5f, 300, -20, 11.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("phase ") + c.phase + ", gain " + c.gain + ", band " + c.band);
        TempDir dir;
        const auto xml = juce::String ("<MelvaneProject><IRs><IR path=\"/a.wav\" length=\"") + c.length +
                         "\" offset=\"" + c.offset + "\" phase=\"" + c.phase + "\" gain=\"" + c.gain +
                         "\"/></IRs><EQ on=\"1\"><band dB=\"" + c.band + "\"/></EQ></MelvaneProject>";
        auto file = writeFile (dir, "ranges.vmp", xml.toRawUTF8());
        auto project = makeDefaultProject();
        project.load (file);
        // Only record 0 and band 0 are written, so those are the only values compared.
        const auto r = project.irRecords[0];
        EXPECT_EQ (r.phase, c.expectedPhase);
        EXPECT_EQ (r.gain, c.expectedGain);
        EXPECT_EQ (r.length, c.expectedLength);
        EXPECT_EQ (r.offset, c.expectedOffset);
        EXPECT_EQ (project.eqGainsDb[0], c.expectedBand);
    }
}

namespace
{
// The load's report holds the one line `told`, or nothing when `told` is null.
void expectReportLine (const PellmixProject& project, const juce::File& file, const char* told)
{
    const auto& report = project.lastLoadReport;
    if (told == nullptr)
        EXPECT_TRUE (report.isEmpty()) << report.describe (file);
    else
        EXPECT_EQ (report.describe (file), "The project was opened, but not all of it as it was stored:\n" +
                                               file.getFullPathName() + "\n\n" + told);
}
} // namespace

// A whole number is read by its leading digits (after spaces and a sign), else 0. A text that is
// not plainly the number read (an exponent or decimals the reading drops, trailing letters, no
// digits at all, a number beyond the integers that the reading cuts) is told in the report with
// what it was read as, and with the range when that value was then held; a plain whole number in
// range, with or without spaces, a sign or leading zeros, and a missing offset are not told.
TEST (ProjectFile, WholeNumbersNotPlainlyWrittenAreTold)
{
    struct Case
    {
        const char* field; // "length" or "offset"
        const char* text;  // null: the attribute is missing
        int taken;
        const char* told; // the report's line; null: the load reports nothing
    };
    // Whole numbers past 32 bits wrap: 4294967300 less 2^32 is 4, and 99999999999 less 23 * 2^32
    // is 1215752191, which is then held to 191999.
    const Case cases[] = {
        {"offset", "1e9", 1, "IR 1 offset \"1e9\": read as 1."},
        {"offset", "-7e5", -7, "IR 1 offset \"-7e5\": read as -7."},
        {"offset", "12abc", 12, "IR 1 offset \"12abc\": read as 12."},
        {"offset", "12.9", 12, "IR 1 offset \"12.9\": read as 12."},
        {"offset", "NaN", 0, "IR 1 offset \"NaN\": read as 0."},
        {"offset", "-inf", 0, "IR 1 offset \"-inf\": read as 0."},
        {"offset", "0x10", 0, "IR 1 offset \"0x10\": read as 0."},
        {"offset", "", 0, "IR 1 offset \"\": read as 0."},
        {"offset", "4294967300", 4, "IR 1 offset \"4294967300\": read as 4."},
        {"offset", "99999999999", 191999,
         "IR 1 offset \"99999999999\": read as 1215752191, brought into -2047 to 191999, now 191999."},
        {"length", "1e9", 1, "IR 1 length \"1e9\": read as 1."},
        {"length", "NaN", 1, "IR 1 length \"NaN\": read as 0, brought into 1 to 2048, now 1."},
        {"length", "-inf", 1, "IR 1 length \"-inf\": read as 0, brought into 1 to 2048, now 1."},
        {"length", "5000", 2048, "IR 1 length \"5000\": brought into 1 to 2048, now 2048."},
        {"offset", "-7", -7, nullptr},
        {"offset", "+5", 5, nullptr},
        {"offset", " 12", 12, nullptr},
        {"offset", "0012 ", 12, nullptr},
        {"offset", "-0", 0, nullptr},
        {"offset", nullptr, 0, nullptr},
        {"length", "2048", 2048, nullptr},
    };
    // One folder serves every case; each case writes the same file name over the last one.
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.field) + " " +
                      (c.text != nullptr ? "\"" + std::string (c.text) + "\"" : "missing"));
        const bool isLength = std::string (c.field) == "length";
        // An empty path means no IR file is looked for. The field not under test is written
        // plainly (length 2048 or offset 0), so any report line comes from the tested field alone.
        std::string ir = "<IR path=\"\"";
        if (c.text != nullptr)
            ir += " " + std::string (c.field) + "=\"" + c.text + "\"";
        ir += isLength ? " offset=\"0\"/>" : " length=\"2048\"/>";
        const auto file = writeFile (dir, "numbers.vmp",
                                     ("<MelvaneProject><IRs>" + ir + "</IRs></MelvaneProject>").c_str());
        auto project = makeDefaultProject();
        // Odd values still leave the file a project, so the load returns true.
        ASSERT_TRUE (project.load (file));

        const auto r = project.irRecords[0];
        EXPECT_EQ (isLength ? r.length : r.offset, c.taken);
        expectReportLine (project, file, c.told);
    }
}

// Every other field follows the same rule: a decimal (phase, gain, an EQ band's dB) is read by its
// leading number, else 0, and one that is not finite reads as 0; a switch (solo, mute, invert, the
// EQ's "on") is on when that whole-number reading is not 0. A text that is not plainly a value of
// its kind (a decimal number; "0" or "1" for a switch, as they are written) is told with what it
// was read as, and a text that is not finite with the 0 it was read as rather than as a range. A
// plain value in range, and a missing switch, are not told.
TEST (ProjectFile, DecimalsAndSwitchesNotPlainlyWrittenAreTold)
{
    struct Case
    {
        const char* field; // of the first IR, or "dB" of the first EQ band, or the EQ's "on"
        const char* text;  // null: the attribute is missing
        double taken;      // a switch: 1 on, 0 off
        const char* told;  // the report's line; null: the load reports nothing
    };
    // A decimal stops at a comma, so "1,5" reads as 1. Unlike a whole number, a decimal takes an
    // exponent: "1e3" is 1000, held to 100. "-1.5E+1" is -15, held to -12. A switch is on for any
    // non-zero reading, so "2" and "-1" are on, but they are told because only "0" and "1" are
    // plain.
    const Case cases[] = {
        {"phase", "1,5", 1.0, "IR 1 phase \"1,5\": read as 1."},
        {"phase", "12abc", 12.0, "IR 1 phase \"12abc\": read as 12."},
        {"phase", "0x10", 0.0, "IR 1 phase \"0x10\": read as 0."},
        {"phase", "", 0.0, "IR 1 phase \"\": read as 0."},
        {"phase", "NaN", 0.0, "IR 1 phase \"NaN\": read as 0."},
        {"phase", "1e3", 100.0, "IR 1 phase \"1e3\": brought into 0 to 100, now 100."},
        {"gain", "inf", 0.0, "IR 1 gain \"inf\": read as 0."},
        {"gain", "-1e400", 0.0, "IR 1 gain \"-1e400\": read as 0."},
        {"gain", "40abc", 12.0, "IR 1 gain \"40abc\": read as 40, brought into -12 to 12, now 12."},
        {"gain", "40", 12.0, "IR 1 gain \"40\": brought into -12 to 12, now 12."},
        {"dB", "1,5", 1.0, "EQ band 1 \"1,5\": read as 1."},
        {"dB", "nan", 0.0, "EQ band 1 \"nan\": read as 0."},
        {"invert", "true", 0.0, "IR 1 invert \"true\": read as off."},
        {"solo", "yes", 0.0, "IR 1 solo \"yes\": read as off."},
        {"mute", "2", 1.0, "IR 1 mute \"2\": read as on."},
        {"mute", "", 0.0, "IR 1 mute \"\": read as off."},
        {"on", "true", 0.0, "EQ switch \"true\": read as off."},
        {"on", "-1", 1.0, "EQ switch \"-1\": read as on."},
        {"phase", " 99.5 ", 99.5, nullptr},
        {"phase", ".5", 0.5, nullptr},
        {"phase", "5.", 5.0, nullptr},
        {"phase", "1e2", 100.0, nullptr},
        {"gain", "-1.5E+1", -12.0, "IR 1 gain \"-1.5E+1\": brought into -12 to 12, now -12."},
        {"gain", "+3", 3.0, nullptr},
        {"gain", "-0.25", -0.25, nullptr},
        {"dB", "-11.5", -11.5, nullptr},
        {"invert", "1", 1.0, nullptr},
        {"invert", nullptr, 0.0, nullptr},
        {"solo", " 1", 1.0, nullptr},
        {"mute", "0", 0.0, nullptr},
        {"on", "0", 0.0, nullptr},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.field) + " " +
                      (c.text != nullptr ? "\"" + std::string (c.text) + "\"" : "missing"));
        const std::string field (c.field);
        // A missing text writes no attribute at all.
        const auto attribute = c.text != nullptr ? " " + field + "=\"" + c.text + "\"" : std::string();
        // dB and on belong to the EQ and the other fields to the first IR; the EQ is otherwise
        // written with on="1" and its band with dB="0".
        const bool ofEq = field == "dB" || field == "on";
        const auto xml = "<MelvaneProject><IRs><IR path=\"\" length=\"2048\"" + (ofEq ? "" : attribute) +
                         "/></IRs><EQ" + (field == "on" ? attribute : " on=\"1\"") + "><band" +
                         (field == "dB" ? attribute : " dB=\"0\"") + "/></EQ></MelvaneProject>";
        const auto file = writeFile (dir, "fields.vmp", xml.c_str());
        auto project = makeDefaultProject();
        ASSERT_TRUE (project.load (file));

        const auto r = project.irRecords[0];
        // Switches become 1.0 or 0.0 in the map, so one comparison serves every field.
        const std::map<std::string, double> taken{
            {"phase", r.phase}, {"gain", r.gain}, {"dB", project.eqGainsDb[0]}, {"invert", r.invert},
            {"solo", r.solo},   {"mute", r.mute}, {"on", project.eqOn}};
        EXPECT_EQ (taken.at (field), c.taken);
        expectReportLine (project, file, c.told);
    }
}

// The road from a damaged project file to the audio: the records and gains as the IR block and
// the EQ panel hand them to the engine.
TEST (ProjectFile, DamagedValuesNeverReachTheAudio)
{
    TempDir dir;
    const juce::File wav (dir.child ("ir.wav"));
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 96000.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // 500 samples decaying by exp(-i/60); odd samples are negated and halved, so sample 1 is
        // -0.5 * exp(-1/60).
        std::vector<float> ir (500);
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = std::exp (-(float)i / 60.0f) * (i % 2 == 0 ? 1.0f : -0.5f);
        const float* channels[] = {ir.data()};
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int)ir.size()));
    }

    // Each damaged IR attribute is run with a plain band, then each damaged band with a plain IR.
    const char* damaged[] = {
        R"(phase="-1")", R"(gain="1000")", R"(gain="nan")", R"(phase="nan")", R"(length="-5")",
    };
    const char* damagedBands[] = {R"(dB="1e6")", R"(dB="nan")"};
    auto run = [&] (const std::string& irAttributes, const std::string& bandAttributes)
    {
        SCOPED_TRACE (irAttributes + " " + bandAttributes);
        const auto xml = "<MelvaneProject><IRs><IR path=\"" + wav.getFullPathName().toStdString() +
                         "\" length=\"2048\" " + irAttributes + "/></IRs><EQ on=\"1\"><band " +
                         bandAttributes + "/></EQ></MelvaneProject>";
        auto file = writeFile (dir, "damaged.vmp", xml.c_str());
        auto project = makeDefaultProject();
        project.load (file);

        // The engine is fed the loaded record and gains through the same calls the IR block and EQ
        // panel make, so anything the load let through would reach the audio.
        PellmixEngine engine;
        engine.initialise();
        const auto r = project.irRecords[0];
        ASSERT_TRUE (engine.loadIr (0, r.path));
        engine.setIrParameters (0, r.length, r.offset, r.phase, r.invert, r.gain);
        engine.blend (project.eqGainsDb, true, project.eqOn);
        engine.prepareToPlay (256, 96000.0);
        engine.reset();

        std::vector<float> block (256);
        float loudest = 0.0f;
        // An impulse in the first of eight 256-sample blocks and silence after it, so the IR's
        // tail comes out over the later blocks.
        for (int n = 0; n < 8; ++n)
        {
            std::fill (block.begin(), block.end(), 0.0f);
            block[0] = n == 0 ? 1.0f : 0.0f;
            const float* in[] = {block.data()};
            float* out[] = {block.data()};
            engine.processBlock (in, out, 1, 256, true);
            for (float v : block)
            {
                // An ASSERT stops this run at the first sample that is not finite.
                ASSERT_TRUE (std::isfinite (v)) << "block " << n;
                loudest = std::max (loudest, std::abs (v));
            }
        }
        // The loudest output must pass 0.01, so the held values leave an IR that sounds rather
        // than silence.
        EXPECT_GT (loudest, 0.01f) << "the IR plays";
    };
    for (const char* attributes : damaged)
        run (attributes, R"(dB="0")");
    for (const char* attributes : damagedBands)
        run ("", attributes);
}

// Gain 4 is set before the load; the missing file leaves it and the unmarked record as they were.
TEST (ProjectFile, MissingFileChangesOnlyTheProjectFile)
{
    TempDir dir;
    auto project = makeDefaultProject();
    project.setIrGain (2, 4.0f);
    juce::File missing (dir.child ("missing.vmp"));
    project.load (missing);
    EXPECT_EQ (project.projectFile, missing);
    EXPECT_EQ (project.irRecords[2].gain, 4.0f);
    EXPECT_FALSE (project.irRecords[2].changed);
}

TEST (ProjectFile, LoadTellsWhetherTheFileWasAProject)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* xml; // null: no file
        bool loaded;
    };
    const Case cases[] = {
        {"missing", nullptr, false},
        {"not XML", "just text", false},
        {"cut short", "<MelvaneProject><IRs><IR length=\"1\"", false},
        {"XML of something else", "<PellmixPlayList><Entry/></PellmixPlayList>", false},
        {"IRs only", "<MelvaneProject><IRs><IR length=\"7\"/></IRs></MelvaneProject>", true},
        {"EQ only, any root name", "<x><eq on=\"1\"/></x>", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto project = makeDefaultProject();
        const juce::File file (dir.child (std::string (c.name) + ".vmp"));
        if (c.xml != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.xml));
        }
        EXPECT_EQ (project.load (file), c.loaded);
        // The changed marks show what the load took: only the IRs-only file marks record 0, and
        // only the EQ-only file marks the EQ.
        EXPECT_EQ (project.irRecords[0].changed, c.loaded && std::string (c.name) == "IRs only");
        EXPECT_EQ (project.eqChanged, c.loaded && std::string (c.name) != "IRs only");
    }
}

// A single-field setter changes only its field, and the changed mark stays as it was.
TEST (ProjectFile, FieldSetterKeepsTheChangedMarkAndOtherFields)
{
    auto project = makeDefaultProject();
    project.setIrRecord (3, juce::File ("/x.wav"), true, false, 900, 12, 4.5f, true, -3.0f);
    project.setIrChanged (3, true);
    project.setIrGain (3, 6.0f);
    auto r = project.irRecords[3];
    EXPECT_TRUE (r.changed);
    EXPECT_EQ (r.gain, 6.0f);
    EXPECT_EQ (r.path, juce::File ("/x.wav"));
    EXPECT_TRUE (r.solo);
    EXPECT_TRUE (r.invert);
    EXPECT_EQ (r.length, 900);
    EXPECT_EQ (r.offset, 12);
    EXPECT_EQ (r.phase, 4.5f);
    // Index 8 is one past the last record: nothing is set and no record is added.
    project.setIrGain (8, 1.0f); // past the records: ignored
    EXPECT_EQ (project.irRecords.size(), 8);
}

TEST (ProjectFile, FailedWriteLeavesThePreviousProjectIntact)
{
    TempDir dir;
    juce::File file (dir.child ("keep.vmp"));
    auto original = makeDefaultProject();
    ASSERT_TRUE (original.save (file));
    auto before = file.loadFileAsString();

    // A child process whose file-size limit is far below a project file's size.
    pid_t pid = fork();
    // In the child, SIGXFSZ is ignored so that going over the 200-byte limit makes the write fail
    // rather than end the process.
    if (pid == 0)
    {
        signal (SIGXFSZ, SIG_IGN);
        rlimit limit{200, 200};
        setrlimit (RLIMIT_FSIZE, &limit);
        auto project = makeDefaultProject();
        project.setIrPath (0, juce::File ("/a/much/longer/path/than/before.wav"));
        // _exit leaves the child without running the test framework's teardown; code 3 means the
        // save returned false.
        _exit (project.save (file) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 3) << "the failed write must be reported";
    // The file on disk still holds the bytes of the first save.
    EXPECT_EQ (file.loadFileAsString(), before);
    // The folder's path is already its full path, so the count below looks in the folder the files
    // were written to.
    EXPECT_EQ (dir.path(), juce::File (dir.path()).getFullPathName().toStdString());
    EXPECT_EQ (juce::File (dir.path()).getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary left";
}

// What a load could not take as stored, in its report: slots whose path holds no file and values
// brought into their ranges (with the stored text, the range and the value taken); a project
// that loads whole reports nothing. Each load starts a new report.
TEST (ProjectFile, LoadReportListsEmptiedSlotsAndHeldValues)
{
    TempDir dir;
    const juce::File present (dir.child ("present.wav"));
    present.replaceWithText ("an IR file");
    const auto presentPath = present.getFullPathName().toStdString();
    const auto missingPath = dir.child ("gone.wav");
    const auto folderPath = dir.child ("folder.wav");
    // A folder named like an IR file, to give the folder reason.
    ASSERT_TRUE (juce::File (folderPath).createDirectory());

    struct Case
    {
        const char* name;
        std::string irs, bands;
        std::vector<std::string> expected; // "emptied slot reason path" or "held slot field stored lo hi now"
    };
    // The whole case writes only in-range values and a file that exists, so its report must be
    // empty.
    const Case cases[] = {
        {"whole",
         "<IR path=\"" + presentPath +
             "\" length=\"2048\" offset=\"-20\" phase=\"12.3\" gain=\"-3\"/><IR path=\"\" length=\"1\"/>",
         "<band dB=\"11\"/><band dB=\"-12\"/>",
         {}},
        // No length: read as 0, held to 1.
        {"missing attribute", "<IR path=\"\"/>", "", {"held 0 length  1 2048 1"}},
        {"missing file",
         "<IR path=\"" + missingPath + "\" length=\"1792\"/>",
         "",
         {"emptied 0 missing " + missingPath}},
        {"folder",
         "<IR path=\"" + folderPath + "\" length=\"1792\"/>",
         "",
         {"emptied 0 folder " + folderPath}},
        {"values beyond their ranges",
         "<IR path=\"" + presentPath + "\" length=\"5000\" offset=\"-3000\" phase=\"250\" gain=\"-40\"/>",
         "<band dB=\"0\"/><band dB=\"1e6\"/>",
         {"held 0 length 5000 1 2048 2048", "held 0 offset -3000 -2047 191999 -2047",
          "held 0 phase 250 0 100 100", "held 0 gain -40 -12 12 -12", "held -1 dB 1e6 -12 12 12"}},
        {"not numbers",
         "<IR path=\"\" length=\"1792\" phase=\"nan\" gain=\"inf\"/>",
         "",
         {"held 0 phase nan 0 100 0", "held 0 gain inf -12 12 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto xml =
            "<MelvaneProject><IRs>" + c.irs + "</IRs><EQ on=\"1\">" + c.bands + "</EQ></MelvaneProject>";
        auto project = makeDefaultProject();
        // A stale entry from an earlier load; since each load starts a new report, it must be gone
        // afterwards.
        project.lastLoadReport.emptiedSlots.push_back (
            {5, juce::File ("/from/before.wav"), Reason::unreadable});
        ASSERT_TRUE (project.load (writeFile (dir, "report.vmp", xml.c_str())));

        std::vector<std::string> got;
        for (const auto& s : project.lastLoadReport.emptiedSlots)
            got.push_back ("emptied " + std::to_string (s.slot) + " " + reasonNames[(int)s.reason] + " " +
                           s.file.getFullPathName().toStdString());
        for (const auto& v : project.lastLoadReport.heldValues)
            got.push_back (
                "held " + std::to_string (v.slot == -1 ? -1 : v.slot) + " " + v.field.toStdString() + " " +
                v.stored.toStdString() + " " + juce::String (v.lowest).toStdString() + " " +
                juce::String (v.highest).toStdString() + " " + juce::String (v.taken).toStdString());
        EXPECT_EQ (got, c.expected) << "the entry of the load before is gone";
    }
}

// The text of the one box: the project, then each emptied slot (numbered from 1, in slot order,
// with why and its file), then each value with what was stored, its range and what was taken.
TEST (ProjectFile, LoadReportTextNamesSlotsReasonsAndRanges)
{
    // Slots are pushed out of order (4, 1, 6, 5); the text lists them by slot and numbers them
    // from 1, so slot 1 prints as IR 2.
    PellmixProjectLoadReport report;
    report.emptiedSlots.push_back ({4, juce::File ("/irs/broken.wav"), Reason::unreadable});
    report.emptiedSlots.push_back ({1, juce::File ("/irs/gone.wav"), Reason::missing});
    report.emptiedSlots.push_back ({6, juce::File ("/irs/folder.wav"), Reason::folder});
    report.emptiedSlots.push_back ({5, juce::File ("/irs/pipe.wav"), Reason::notRegular});
    report.heldValues.push_back ({0, 0, "length", "5000", 1, 2048, 2048});
    // An empty stored text prints as "was missing" instead of a quoted value.
    report.heldValues.push_back ({2, 0, "length", "", 1, 2048, 1});
    // For the EQ entry (slot -1) the second value is the band, 6, printed from 1 as band 7.
    report.heldValues.push_back ({-1, 6, "dB", "20.5", -12, 12, 12});
    EXPECT_FALSE (report.isEmpty());
    EXPECT_EQ (report.describe (juce::File ("/projects/live.vmp")),
               "The project was opened, but not all of it as it was stored:\n/projects/live.vmp\n"
               "\nIR 2 was left empty: its file is missing:\n    /irs/gone.wav"
               "\nIR 5 was left empty: its file could not be read:\n    /irs/broken.wav"
               "\nIR 6 was left empty: its file is not a regular file:\n    /irs/pipe.wav"
               "\nIR 7 was left empty: its file is a folder:\n    /irs/folder.wav"
               "\nIR 1 length \"5000\": brought into 1 to 2048, now 2048."
               "\nIR 3 length was missing: brought into 1 to 2048, now 1."
               "\nEQ band 7 \"20.5\": brought into -12 to 12, now 12.");
    // A report that was never filled is empty.
    EXPECT_TRUE (PellmixProjectLoadReport{}.isEmpty());
}

// An IR block that read a loaded record's IR notes the offset's range from the IR's length and the
// value it kept: an entry of the load takes them, a new one takes its place among the values of
// its slot (after the length, before the phase and the gain, before the later slots and the EQ),
// and an offset that did not move adds none.
TEST (ProjectFile, OffsetHeldByItsBlockTakesItsPlaceInTheReport)
{
    TempDir dir;
    auto project = makeDefaultProject();
    // At load, record 0's offset 500000 is held to 191999, record 1's length 9000 to 2048 and gain
    // 40 to 12, and band 0's 20 dB to 12; record 2's offset 100 is in range.
    ASSERT_TRUE (project.load (writeFile (dir, "held.vmp",
                                          "<MelvaneProject><IRs>"
                                          "<IR path=\"\" length=\"2048\" offset=\"500000\"/>"
                                          "<IR path=\"\" length=\"9000\" offset=\"3000\" gain=\"40\"/>"
                                          "<IR path=\"\" length=\"2048\" offset=\"100\"/>"
                                          "</IRs><EQ on=\"1\"><band dB=\"20\"/></EQ></MelvaneProject>")));
    // Slot 0 already has a load entry for its offset: the stored "500000" stays, while the range
    // and the value become those from the block, -2047 to 2047 and 2047.
    project.noteOffsetHeld (0, 191999, -2047, 2047, 2047);
    // Slot 1 has no offset entry, so a new one goes between its length and its gain.
    project.noteOffsetHeld (1, 3000, -2047, 2047, 2047);
    // The kept 100 equals the loaded value, so no entry is added.
    project.noteOffsetHeld (2, 100, -2047, 2047, 100);

    std::vector<std::string> got;
    for (const auto& v : project.lastLoadReport.heldValues)
        got.push_back (std::to_string (v.slot) + " " + v.field.toStdString() + " " + v.stored.toStdString() +
                       " " + juce::String (v.lowest).toStdString() + " " +
                       juce::String (v.highest).toStdString() + " " + juce::String (v.taken).toStdString());
    EXPECT_EQ (got, (std::vector<std::string>{"0 offset 500000 -2047 2047 2047", "1 length 9000 1 2048 2048",
                                              "1 offset 3000 -2047 2047 2047", "1 gain 40 -12 12 12",
                                              "-1 dB 20 -12 12 12"}));
}
