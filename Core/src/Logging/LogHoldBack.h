#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "Core/TokenBucket.h"
#include "Logging/Logger.h"

namespace Orvek {

/// One report as the hold-back sees it: its place, and what a line about the place's held count shows.
struct LogPlace {
    LogLevel level = LogLevel::INFO;
    LogCategory category = LogCategory::CORE;
    const char* file = nullptr; ///< the source path
    uint32_t line = 0;
    const char* function = nullptr;
    LogOrigin origin; ///< a relayed line's own call site, or none
};

/// Decides which reports are written. A flood is one place repeating itself for a long time, not a load that names
/// many files from one place: each place has a bucket of kBurstLines lines that refills at kLinesPerSecond, so a
/// burst is written whole and only a place that goes on is held to that rate. A place is its source file and line
/// and, for a relayed line, its origin's section and line. What a place held back goes with its next written line
/// or, once the place has been quiet for kQuietSeconds, into a line of its own (TakeCounts). Not locked: its owner
/// serialises the calls.
class LogHoldBack {
public:
    static constexpr float kBurstLines = 200.0f;
    static constexpr float kLinesPerSecond = 1.0f;
    static constexpr double kQuietSeconds = 0.5;
    /// Past this many places the idle ones (nothing held, bucket full again) are forgotten, at most once a second.
    static constexpr std::size_t kMaxPlaces = 4096;
    static constexpr std::size_t kNameBytes = 96;

    /// The held count of one place, with the place as its last held report named it.
    struct HeldCount {
        uint32_t count = 0; ///< 0: nothing held
        LogLevel level = LogLevel::INFO;
        LogCategory category = LogCategory::CORE;
        uint32_t line = 0;
        uint32_t originLine = 0;
        char file[kNameBytes] = {};     ///< the end of the source path
        char function[kNameBytes] = {}; ///< the start of the function's name
        char origin[kNameBytes] = {};   ///< the end of the origin's section; empty without one
    };

    /// Whether report is written at now (seconds, any steady origin). When it is, outHeld is the number of the
    /// place's reports held back since its last written line, which that line carries.
    bool Admit(const LogPlace& report, double now, uint32_t& outHeld);

    /// Calls write(const HeldCount&) for each place whose count is due at now (quiet for kQuietSeconds), or for each
    /// place with a count when all is set (shut-down); a count written starts again from 0.
    template <typename Write>
    void TakeCounts(double now, bool all, Write&& write);
    /// Whether TakeCounts(now, false) has anything to write: cheap enough for every report.
    bool CountsDue(double now) const { return m_Pending > 0 && (now >= m_NextDue || now < m_NextDue - kQuietSeconds); }

    std::size_t PlaceCount() const { return m_Places.size(); }

private:
    struct Place {
        TokenBucket bucket;
        double lastHeld = 0.0;
        HeldCount held;
    };

    void Hold(Place& place, const LogPlace& report, double now);
    void ForgetIdlePlaces(double now, float bucketTime);

    std::unordered_map<uint64_t, Place> m_Places;
    std::size_t m_Pending = 0; ///< places whose count is above 0
    double m_NextDue = std::numeric_limits<double>::infinity();
    double m_Epoch = 0.0; ///< the first report's time: buckets count seconds from it, where a float is exact enough
    bool m_Started = false;
    double m_LastSweep = 0.0;
};

template <typename Write>
void LogHoldBack::TakeCounts(double now, bool all, Write&& write)
{
    if (m_Pending == 0 || (!all && !CountsDue(now))) {
        return;
    }
    double nextDue = std::numeric_limits<double>::infinity();
    for (auto& entry : m_Places) {
        Place& place = entry.second;
        if (place.held.count == 0) {
            continue;
        }
        // A clock that went back would otherwise keep the count until it caught up again.
        if (all || now - place.lastHeld >= kQuietSeconds || now < place.lastHeld) {
            write(static_cast<const HeldCount&>(place.held));
            place.held.count = 0;
            --m_Pending;
        } else {
            nextDue = std::min(nextDue, place.lastHeld + kQuietSeconds);
        }
    }
    m_NextDue = nextDue;
}

} // namespace Orvek
