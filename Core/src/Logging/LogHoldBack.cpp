#include "Logging/LogHoldBack.h"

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

/// One key per place: the file's text (not its pointer, which differs between a header's includers), the line and
/// the relayed text.
uint64_t PlaceKey(const char* file, uint32_t line, const char* relayedText)
{
    uint64_t hash = HashText(14695981039346656037ull, file != nullptr ? file : "");
    hash = (hash ^ line) * kPrime;
    return relayedText != nullptr ? HashText(hash ^ 0xFFu, relayedText) : hash;
}

} // namespace

bool LogHoldBack::Admit(const char* file, uint32_t line, const char* relayedText, double now, uint32_t& outHeld)
{
    if (m_Places.size() >= kMaxPlaces) {
        std::erase_if(m_Places, [now](const auto& entry) {
            const Place& quiet = entry.second;
            return quiet.held == 0 && (now - quiet.windowStart >= kWindowSeconds || now < quiet.windowStart);
        });
    }
    auto [entry, added] = m_Places.try_emplace(PlaceKey(file, line, relayedText));
    Place& place = entry->second;
    if (added || now - place.windowStart >= kWindowSeconds || now < place.windowStart) {
        place.windowStart = now;
        place.written = 0;
    }
    if (place.written >= kLinesPerWindow) {
        ++place.held;
        return false;
    }
    ++place.written;
    outHeld = place.held;
    place.held = 0;
    return true;
}

} // namespace Orvek
