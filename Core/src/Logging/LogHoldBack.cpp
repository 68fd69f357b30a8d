#include "Logging/LogHoldBack.h"

namespace Orvek {
namespace {

/// One key per place: the file's text (not its pointer, which differs between a header's includers) and the line.
uint64_t PlaceKey(const char* file, uint32_t line)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char* c = file != nullptr ? file : ""; *c != '\0'; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    }
    return (hash ^ line) * 1099511628211ull;
}

} // namespace

bool LogHoldBack::Admit(const char* file, uint32_t line, double now, uint32_t& outHeld)
{
    auto [entry, added] = m_Places.try_emplace(PlaceKey(file, line));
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
