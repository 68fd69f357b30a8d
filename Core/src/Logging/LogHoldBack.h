#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Orvek {

/// Decides which reports of one place (source file and line) are written: a place that speaks more than
/// kLinesPerWindow times within kWindowSeconds is held back for the rest of that second, and the count of what
/// it held back goes with the place's next written line. A place that only relays text made elsewhere (a
/// script's log call) is told apart by that text as well. Not locked: its owner serialises the calls.
class LogHoldBack {
public:
    static constexpr uint32_t kLinesPerWindow = 10;
    static constexpr double kWindowSeconds = 1.0;
    /// Past this many places, those that are quiet (window over, nothing held) are forgotten: a script that relays
    /// a new text every frame would otherwise add a place a line for the whole run.
    static constexpr std::size_t kMaxPlaces = 4096;

    /// Whether the report of file:line at now (seconds, any steady origin) is written; relayedText, when not
    /// null, is the text the place relays. When it is written, outHeld is the number of reports of that place held
    /// back since its last written line.
    bool Admit(const char* file, uint32_t line, const char* relayedText, double now, uint32_t& outHeld);
    /// How many places it remembers.
    std::size_t PlaceCount() const { return m_Places.size(); }

private:
    struct Place {
        double windowStart = 0.0;
        uint32_t written = 0; ///< lines written in the current window
        uint32_t held = 0;    ///< lines held back since the last written one
    };
    std::unordered_map<uint64_t, Place> m_Places;
};

} // namespace Orvek
