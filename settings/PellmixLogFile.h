#pragma once
// The program's log, cut at every start so that it stays within its cap. The framework's logger
// cuts an older log too, but gives up on one it cannot cut at a line end (a NUL byte, as an
// interrupted write or a sparse file leaves, or no line end in its last `cap` bytes), and such a
// log grows at every start. So the cut is made here, before the logger opens the file:
//  - a log that leaves room below the cap for what the start writes is left as it is;
//  - otherwise the last whole lines that fit are kept. A line ends with LF, CR LF (as the
//    framework's logger writes) or a lone CR; a NUL byte ends what can be kept before it, and NUL
//    bytes at the end are dropped;
//  - a log of which no whole line fits (its last line alone is too long) is kept aside as
//    "<name>.damaged", ".damaged.2", ... (PellmixStoredFile::keepAside) and a new one started;
//  - a log of only NUL bytes is removed. Only its data is read (SEEK_DATA, SEEK_HOLE), so a
//    sparse file of gigabytes is not read through.
// What is not a regular file is left alone (the caller does not use it as the log).
//
// Threads: called at start-up, before any other thread writes the log.
#include <juce_core/juce_core.h>

#include <memory>

namespace PellmixLogFile
{
// The most a log holds right after a start.
inline constexpr juce::int64 maxBytes = 131072;
// Room below the cap for what a start writes (the logger's welcome, the line of `cut`).
inline constexpr juce::int64 startRoom = 4096;

// Cuts the log at `file` as above. A line for the new log telling what was done when the log
// was damaged (NUL bytes, or no whole line fits); empty otherwise.
juce::String cut (const juce::File& file, juce::int64 cap = maxBytes);

// Cuts the log, then opens the framework's logger on it with `welcome`; the line of `cut`
// follows the welcome.
std::unique_ptr<juce::FileLogger> open (const juce::File& file, const juce::String& welcome,
                                        juce::int64 cap = maxBytes);
} // namespace PellmixLogFile
