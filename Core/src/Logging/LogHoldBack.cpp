#include "Logging/LogHoldBack.h"

#include <cstring>

namespace Orvek {
namespace {

constexpr uint64_t kPrime = 1099511628211ull;

uint64_t HashText(uint64_t hash, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * kPrime;
    }
    return hash;
}

/// One key per place: the file's text (not its pointer, which differs between a header's includers) and line, and
/// a relayed line's section and line.
uint64_t PlaceKey(const LogPlace& report)
{
    uint64_t hash = HashText(14695981039346656037ull, report.file != nullptr ? report.file : "");
    hash = (hash ^ report.line) * kPrime;
    if (report.origin.section != nullptr) {
        hash = HashText(hash ^ 0xFFu, report.origin.section);
        hash = (hash ^ report.origin.line) * kPrime;
    }
    return hash;
}

/// Copies text into a name field, keeping its start or (for paths, whose file name ends them) its end.
template <std::size_t N>
void CopyName(char (&field)[N], const char* text, bool keepEnd)
{
    if (text == nullptr) {
        field[0] = '\0';
        return;
    }
    const std::size_t length = std::strlen(text);
    const std::size_t kept = length < N - 1 ? length : N - 1;
    std::memcpy(field, text + (keepEnd ? length - kept : 0), kept);
    field[kept] = '\0';
}

} // namespace

bool LogHoldBack::Admit(const LogPlace& report, double now, uint32_t& outHeld)
{
    if (!m_Started) {
        m_Epoch = now;
        m_LastSweep = now;
        m_Started = true;
    }
    const auto bucketTime = static_cast<float>(now - m_Epoch);
    ForgetIdlePlaces(now, bucketTime);
    auto [entry, added] = m_Places.try_emplace(PlaceKey(report));
    Place& place = entry->second;
    if (added) {
        place.bucket.Configure(kBurstLines, kLinesPerSecond, bucketTime);
    } else if (bucketTime < place.bucket.lastRefillTime) {
        // A clock that went back refills from where it is now rather than stopping until it catches up.
        place.bucket.lastRefillTime = bucketTime;
    }
    if (!place.bucket.TryConsume(1.0f, bucketTime)) {
        Hold(place, report, now);
        return false;
    }
    outHeld = place.held.count;
    if (place.held.count > 0) {
        place.held.count = 0;
        --m_Pending;
    }
    return true;
}

void LogHoldBack::Hold(Place& place, const LogPlace& report, double now)
{
    HeldCount& held = place.held;
    if (held.count == 0) {
        // The names are copied: a plug-in library's texts go with it when it is unloaded.
        CopyName(held.file, report.file, true);
        CopyName(held.function, report.function, false);
        CopyName(held.origin, report.origin.section, true);
        held.line = report.line;
        held.originLine = report.origin.line;
        m_NextDue = m_Pending == 0 ? now + kQuietSeconds : std::min(m_NextDue, now + kQuietSeconds);
        ++m_Pending;
    }
    if (held.count < UINT32_MAX) {
        ++held.count;
    }
    held.level = report.level;
    held.category = report.category;
    place.lastHeld = now;
}

void LogHoldBack::ForgetIdlePlaces(double now, float bucketTime)
{
    if (m_Places.size() < kMaxPlaces || (now - m_LastSweep < 1.0 && now >= m_LastSweep)) {
        return;
    }
    m_LastSweep = now;
    std::erase_if(m_Places, [bucketTime](const auto& entry) {
        const Place& place = entry.second;
        const TokenBucket& bucket = place.bucket;
        const float refilled = bucket.tokens + (bucketTime - bucket.lastRefillTime) * bucket.rate;
        return place.held.count == 0 && refilled >= bucket.capacity;
    });
}

} // namespace Orvek
