#include "ECS/Systems/SceneDraw/FontTableCheck.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Orvek::Renderer {

namespace {

// Deeper composite glyphs than this are refused: the reader follows their components by recursion.
constexpr int kMaxComponentDepth = 8;
// A character map's binary search takes one step per level; more levels than a 16-bit table can have are forged.
constexpr uint32_t kMaxSearchLevels = 16;

uint32_t ReadBigEndian(const std::vector<uint8_t>& bytes, std::size_t at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[at + std::size_t(i)];
    }
    return value;
}

/// True when the bytes start as a TrueType or OpenType font or font collection.
bool HasFontMagic(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4) {
        return false;
    }
    const uint32_t magic = ReadBigEndian(bytes, 0, 4);
    return magic == 0x00010000u || magic == 0x31000000u /* '1' */ || magic == 0x74727565u /* true */ ||
           magic == 0x4f54544fu /* OTTO */ || magic == 0x74797031u /* typ1 */ || magic == 0x74746366u /* ttcf */;
}

/// One table of the font; reads are relative to its start and refused past its length.
class Table {
public:
    Table() = default;
    Table(const std::vector<uint8_t>* bytes, uint64_t start, uint64_t length)
        : m_Bytes(bytes), m_Start(start), m_Length(length)
    {
    }

    bool Present() const { return m_Bytes != nullptr; }
    uint64_t Length() const { return m_Length; }
    bool Holds(uint64_t at, uint64_t count) const { return at <= m_Length && count <= m_Length - at; }
    /// The big-endian number of count bytes at at; the caller has checked Holds(at, count).
    uint32_t Read(uint64_t at, int count) const { return ReadBigEndian(*m_Bytes, std::size_t(m_Start + at), count); }

private:
    const std::vector<uint8_t>* m_Bytes = nullptr;
    uint64_t m_Start = 0;
    uint64_t m_Length = 0;
};

/// The first directory entry with the tag, as the reader looks tables up; absent when there is none or it
/// starts at offset 0, which the reader takes for a missing table.
Table FindTable(const std::vector<uint8_t>& bytes, std::size_t directory, std::size_t tables, const char* tag)
{
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = directory + 12 + i * 16;
        if (std::equal(tag, tag + 4, bytes.begin() + std::ptrdiff_t(entry))) {
            const uint32_t start = ReadBigEndian(bytes, entry + 8, 4);
            return start == 0 ? Table() : Table(&bytes, start, ReadBigEndian(bytes, entry + 12, 4));
        }
    }
    return {};
}

/// Walks a format 4 character map for every character as the reader's binary search does; false when one
/// of its reads would leave the table.
bool SegmentMapReadsInside(const Table& cmap, uint64_t map)
{
    if (!cmap.Holds(map, 14)) {
        return false;
    }
    const uint32_t segments = cmap.Read(map + 6, 2) >> 1;
    const uint32_t searchRange = cmap.Read(map + 8, 2) >> 1;
    const uint32_t levels = cmap.Read(map + 10, 2);
    const uint32_t rangeShift = cmap.Read(map + 12, 2) >> 1;
    if (levels > kMaxSearchLevels) {
        return false;
    }
    const uint64_t endCodes = map + 14;
    const auto u16 = [&cmap](uint64_t at, uint32_t& out) {
        if (!cmap.Holds(at, 2)) {
            return false;
        }
        out = cmap.Read(at, 2);
        return true;
    };
    uint32_t shiftedEnd = 0;
    if (!u16(endCodes + uint64_t(rangeShift) * 2, shiftedEnd)) {
        return false;
    }
    for (uint32_t code = 0; code <= 0xffff; ++code) {
        // Offsets below the end codes wrap as the reader's unsigned sums do; they fail Holds.
        uint64_t search = endCodes + (code >= shiftedEnd ? uint64_t(rangeShift) * 2 : 0) - 2;
        uint32_t range = searchRange;
        for (uint32_t level = 0; level < levels; ++level) {
            range >>= 1;
            uint32_t end = 0;
            if (!u16(search + uint64_t(range) * 2, end)) {
                return false;
            }
            if (code > end) {
                search += uint64_t(range) * 2;
            }
        }
        search += 2;
        const uint64_t item = uint16_t((search - endCodes) >> 1); // the reader keeps 16 bits of it
        uint32_t start = 0, last = 0, offset = 0, delta = 0;
        if (search < endCodes || !u16(map + 14 + segments * 2 + 2 + 2 * item, start) ||
            !u16(endCodes + 2 * item, last)) {
            return false;
        }
        if (code < start || code > last) {
            continue;
        }
        const uint64_t offsets = map + 14 + uint64_t(segments) * 6 + 2 + 2 * item;
        if (!u16(offsets, offset)) {
            return false;
        }
        if (offset == 0 ? !u16(map + 14 + uint64_t(segments) * 4 + 2 + 2 * item, delta)
                        : !u16(offsets + offset + uint64_t(code - start) * 2, delta)) {
            return false;
        }
    }
    return true;
}

/// Why the character map the reader picks cannot be read, or empty.
std::string CheckCharacterMap(const Table& cmap)
{
    if (!cmap.Holds(0, 4)) {
        return "table 'cmap' is too short";
    }
    const uint32_t encodings = cmap.Read(2, 2);
    if (!cmap.Holds(4, uint64_t(encodings) * 8)) {
        return "table 'cmap' lists more encodings than it holds";
    }
    for (uint32_t i = 0; i < encodings; ++i) {
        const uint64_t record = 4 + uint64_t(i) * 8;
        const uint32_t platform = cmap.Read(record, 2);
        const uint32_t encoding = cmap.Read(record + 2, 2);
        // The encodings the reader takes: Unicode, and Microsoft's Unicode ones.
        if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10))) {
            continue;
        }
        const uint64_t map = cmap.Read(record + 4, 4);
        if (!cmap.Holds(map, 2)) {
            return "character map lies outside the 'cmap' table";
        }
        bool inside = true;
        switch (cmap.Read(map, 2)) {
        case 0:
            inside = cmap.Holds(map, 4) && (cmap.Read(map + 2, 2) < 6 || cmap.Holds(map, cmap.Read(map + 2, 2)));
            break;
        case 6: inside = cmap.Holds(map, 10) && cmap.Holds(map + 10, uint64_t(cmap.Read(map + 8, 2)) * 2); break;
        case 4: inside = SegmentMapReadsInside(cmap, map); break;
        case 12:
        case 13: inside = cmap.Holds(map, 16) && cmap.Holds(map + 16, uint64_t(cmap.Read(map + 12, 4)) * 12); break;
        default: break; // formats the reader does not read
        }
        if (!inside) {
            return "character map runs past the 'cmap' table";
        }
    }
    return {};
}

struct GlyphSpan {
    uint64_t start = 0;
    uint64_t end = 0;
};

/// Why glyph's outline would be read past its bytes, or empty; a composite's components go to components.
std::string CheckGlyph(const Table& glyf, const GlyphSpan& span, uint32_t glyph, std::vector<uint32_t>& components)
{
    const std::string name = "glyph " + std::to_string(glyph);
    const uint64_t length = span.end - span.start;
    const auto holds = [length](uint64_t at, uint64_t count) { return at <= length && count <= length - at; };
    const auto u16 = [&glyf, &span](uint64_t at) { return glyf.Read(span.start + at, 2); };
    if (length < 10) {
        return name + " is cut short";
    }
    const int32_t contours = int16_t(u16(0));
    if (contours > 0) {
        if (!holds(10, uint64_t(contours) * 2 + 2)) {
            return name + " is cut short";
        }
        int64_t previous = -1;
        for (int32_t i = 0; i < contours; ++i) {
            const int64_t end = u16(10 + uint64_t(i) * 2);
            if (end <= previous) {
                return name + " has contour ends out of order";
            }
            previous = end;
        }
        const uint64_t points = uint64_t(previous) + 1;
        uint64_t at = 10 + uint64_t(contours) * 2;
        at += 2 + u16(at);
        std::vector<uint8_t> flags(points);
        uint32_t repeat = 0;
        uint8_t flag = 0;
        for (uint64_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                if (!holds(at, 1)) {
                    return name + " is cut short";
                }
                flag = uint8_t(glyf.Read(span.start + at++, 1));
                if ((flag & 8) != 0) {
                    if (!holds(at, 1)) {
                        return name + " is cut short";
                    }
                    repeat = glyf.Read(span.start + at++, 1);
                }
            } else {
                --repeat;
            }
            flags[i] = flag;
        }
        uint64_t coordinates = 0;
        for (const uint8_t f : flags) {
            coordinates += (f & 2) != 0 ? 1 : ((f & 16) != 0 ? 0 : 2);
            coordinates += (f & 4) != 0 ? 1 : ((f & 32) != 0 ? 0 : 2);
        }
        if (!holds(at, coordinates)) {
            return name + " is cut short";
        }
        // The reader looks one point past a contour that starts off the curve; after the last point there is none.
        const uint64_t lastStart = contours > 1 ? uint64_t(u16(10 + uint64_t(contours - 2) * 2)) + 1 : 0;
        if (lastStart == points - 1 && (flags[lastStart] & 1) == 0) {
            return name + " ends with a contour of one point off the curve";
        }
    } else if (contours < 0) {
        uint64_t at = 10;
        bool more = true;
        while (more) {
            if (!holds(at, 4)) {
                return name + " is cut short";
            }
            const uint32_t flags = u16(at);
            components.push_back(u16(at + 2));
            at += 4;
            if ((flags & 2) != 0) {
                at += (flags & 1) != 0 ? 4 : 2;
            }
            at += (flags & 8) != 0 ? 2 : ((flags & 0x40) != 0 ? 4 : ((flags & 0x80) != 0 ? 8 : 0));
            if (at > length) {
                return name + " is cut short";
            }
            more = (flags & 0x20) != 0;
        }
    }
    return {};
}

/// Why the glyph locations or outlines cannot be read, or empty.
std::string CheckGlyphs(const Table& head, const Table& maxp, const Table& loca, const Table& glyf)
{
    const uint32_t glyphs = maxp.Read(4, 2);
    const uint32_t format = head.Read(50, 2);
    if (format >= 2) {
        return {}; // the reader finds no glyph in an unknown location format
    }
    const uint64_t entry = format == 0 ? 2 : 4;
    if (!loca.Holds(0, (uint64_t(glyphs) + 1) * entry)) {
        return "table 'loca' is too short";
    }
    const auto location = [&](uint32_t i) {
        return format == 0 ? uint64_t(loca.Read(i * entry, 2)) * 2 : uint64_t(loca.Read(i * entry, 4));
    };
    std::vector<std::vector<uint32_t>> components(glyphs);
    for (uint32_t i = 0; i < glyphs; ++i) {
        const GlyphSpan span{location(i), location(i + 1)};
        if (span.end < span.start || span.end > glyf.Length()) {
            return "glyph " + std::to_string(i) + " lies outside the 'glyf' table";
        }
        if (span.end > span.start) {
            if (std::string fault = CheckGlyph(glyf, span, i, components[i]); !fault.empty()) {
                return fault;
            }
        }
    }
    // Composite depth by a walk from each glyph; a component loop never ends and fails the depth too. Depths
    // found are kept, so each glyph is walked once.
    std::vector<int> depth(glyphs, -1);
    std::vector<std::pair<uint32_t, std::size_t>> stack;
    for (uint32_t root = 0; root < glyphs; ++root) {
        if (depth[root] >= 0) {
            continue;
        }
        stack.assign(1, {root, 0});
        while (!stack.empty()) {
            auto& [glyph, next] = stack.back();
            if (next < components[glyph].size()) {
                const uint32_t component = components[glyph][next++];
                if (component >= glyphs || depth[component] >= 0) {
                    continue; // out-of-range components are skipped by the reader
                }
                if (stack.size() > std::size_t(kMaxComponentDepth)) {
                    return "composite glyph " + std::to_string(root) + " nests too deep";
                }
                stack.push_back({component, 0});
                continue;
            }
            int deepest = 0;
            for (const uint32_t component : components[glyph]) {
                if (component < glyphs) {
                    deepest = std::max(deepest, depth[component] + 1);
                }
            }
            if (deepest > kMaxComponentDepth) {
                return "composite glyph " + std::to_string(glyph) + " nests too deep";
            }
            depth[glyph] = deepest;
            stack.pop_back();
        }
    }
    return {};
}

/// Why the horizontal metrics of a glyph below the glyph count would be read past 'hmtx', or empty.
std::string CheckMetrics(const Table& hhea, const Table& hmtx, uint32_t glyphs)
{
    const uint32_t longMetrics = hhea.Read(34, 2);
    const uint64_t needed = uint64_t(longMetrics) * 4 + (glyphs > longMetrics ? uint64_t(glyphs - longMetrics) * 2 : 0);
    if (longMetrics == 0 || !hmtx.Holds(0, needed)) {
        return "table 'hmtx' is too short";
    }
    return {};
}

/// Why the first 'kern' subtable, which the reader searches, runs past the table, or empty.
std::string CheckKerning(const Table& kern)
{
    if (!kern.Holds(0, 4)) {
        return "table 'kern' is too short";
    }
    if (kern.Read(2, 2) < 1) {
        return {};
    }
    if (!kern.Holds(0, 12)) {
        return "table 'kern' is too short";
    }
    if (kern.Read(8, 2) == 1 && !kern.Holds(18, uint64_t(kern.Read(10, 2)) * 6)) {
        return "table 'kern' lists more pairs than it holds";
    }
    return {};
}

/// The largest coverage index a coverage table gives, or -1 when it gives none; false when it runs past gpos.
bool CoverageInside(const Table& gpos, uint64_t at, int64_t& largest)
{
    largest = -1;
    if (!gpos.Holds(at, 4)) {
        return false;
    }
    const uint32_t count = gpos.Read(at + 2, 2);
    switch (gpos.Read(at, 2)) {
    case 1: largest = int64_t(count) - 1; return gpos.Holds(at + 4, uint64_t(count) * 2);
    case 2:
        if (!gpos.Holds(at + 4, uint64_t(count) * 6)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t record = at + 4 + uint64_t(i) * 6;
            const int64_t first = gpos.Read(record, 2);
            const int64_t last = gpos.Read(record + 2, 2);
            if (last >= first) {
                largest = std::max(largest, int64_t(gpos.Read(record + 4, 2)) + last - first);
            }
        }
        return true;
    default: return true;
    }
}

bool ClassesInside(const Table& gpos, uint64_t at)
{
    if (!gpos.Holds(at, 4)) {
        return false;
    }
    switch (gpos.Read(at, 2)) {
    case 1: return gpos.Holds(at, 6) && gpos.Holds(at + 6, uint64_t(gpos.Read(at + 4, 2)) * 2);
    case 2: return gpos.Holds(at + 4, uint64_t(gpos.Read(at + 2, 2)) * 6);
    default: return true;
    }
}

/// Why a pair adjustment the reader looks up in 'GPOS' lies past the table, or empty.
std::string CheckPairPositioning(const Table& gpos)
{
    const std::string fault = "table 'GPOS' runs past its end";
    if (!gpos.Holds(0, 4) || gpos.Read(0, 2) != 1 || gpos.Read(2, 2) != 0) {
        return gpos.Holds(0, 4) ? std::string() : fault;
    }
    if (!gpos.Holds(8, 2)) {
        return fault;
    }
    const uint64_t list = gpos.Read(8, 2);
    if (!gpos.Holds(list, 2) || !gpos.Holds(list + 2, uint64_t(gpos.Read(list, 2)) * 2)) {
        return fault;
    }
    for (uint32_t i = 0, lookups = gpos.Read(list, 2); i < lookups; ++i) {
        const uint64_t lookup = list + gpos.Read(list + 2 + uint64_t(i) * 2, 2);
        if (!gpos.Holds(lookup, 6)) {
            return fault;
        }
        if (gpos.Read(lookup, 2) != 2) {
            continue;
        }
        const uint32_t subtables = gpos.Read(lookup + 4, 2);
        if (!gpos.Holds(lookup + 6, uint64_t(subtables) * 2)) {
            return fault;
        }
        for (uint32_t s = 0; s < subtables; ++s) {
            const uint64_t table = lookup + gpos.Read(lookup + 6 + uint64_t(s) * 2, 2);
            int64_t largest = -1;
            if (!gpos.Holds(table, 4) || !CoverageInside(gpos, table + gpos.Read(table + 2, 2), largest)) {
                return fault;
            }
            if (largest < 0) {
                continue;
            }
            const uint32_t format = gpos.Read(table, 2);
            if ((format == 1 || format == 2) && !gpos.Holds(table, 8)) {
                return fault;
            }
            if ((format != 1 && format != 2) || gpos.Read(table + 4, 2) != 4 || gpos.Read(table + 6, 2) != 0) {
                continue;
            }
            if (format == 1) {
                // Each covered glyph's pair set is found, and its count read, before the set count is checked.
                if (!gpos.Holds(table + 8, 2 + uint64_t(largest + 1) * 2)) {
                    return fault;
                }
                const uint32_t sets = gpos.Read(table + 8, 2);
                for (int64_t c = 0; c <= largest; ++c) {
                    const uint64_t set = table + gpos.Read(table + 10 + uint64_t(c) * 2, 2);
                    if (!gpos.Holds(set, 2) || (c < sets && !gpos.Holds(set + 2, uint64_t(gpos.Read(set, 2)) * 4))) {
                        return fault;
                    }
                }
            } else {
                if (!gpos.Holds(table, 16) || !ClassesInside(gpos, table + gpos.Read(table + 8, 2)) ||
                    !ClassesInside(gpos, table + gpos.Read(table + 10, 2)) ||
                    !gpos.Holds(table + 16, uint64_t(gpos.Read(table + 12, 2)) * gpos.Read(table + 14, 2) * 2)) {
                    return fault;
                }
            }
        }
    }
    return {};
}

} // namespace

std::string CheckFontTables(const std::vector<uint8_t>& bytes)
{
    if (!HasFontMagic(bytes)) {
        return {};
    }
    const std::size_t size = bytes.size();
    if (size < 12) {
        return "font header cut short";
    }
    std::size_t offset = 0;
    if (ReadBigEndian(bytes, 0, 4) == 0x74746366u) {
        if (size < 16) {
            return "font collection header cut short";
        }
        offset = ReadBigEndian(bytes, 12, 4);
        if (offset > size - 12) {
            return "font collection names a font past the file's end";
        }
    }
    const std::size_t tables = ReadBigEndian(bytes, offset + 4, 2);
    if (offset + 12 + tables * 16 > size) {
        return "table directory runs past the file's end";
    }
    // Tables the rasteriser reads at fixed places, with the bytes it reads of each.
    constexpr std::pair<const char*, uint32_t> kMinimumLengths[] = {{"head", 54}, {"hhea", 36}, {"maxp", 6}};
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = offset + 12 + i * 16;
        std::string tag(bytes.begin() + std::ptrdiff_t(entry), bytes.begin() + std::ptrdiff_t(entry + 4));
        std::replace_if(
            tag.begin(), tag.end(), [](char c) { return c < 0x20 || c > 0x7e; }, '?');
        const uint64_t start = ReadBigEndian(bytes, entry + 8, 4);
        const uint64_t length = ReadBigEndian(bytes, entry + 12, 4);
        if (start + length > size) {
            return "table '" + tag + "' runs past the file's end";
        }
        for (const auto& [name, minimum] : kMinimumLengths) {
            if (tag == name && length < minimum) {
                return "table '" + tag + "' is too short";
            }
        }
    }
    const auto table = [&](const char* tag) { return FindTable(bytes, offset, tables, tag); };
    const Table cmap = table("cmap"), head = table("head"), hhea = table("hhea"), hmtx = table("hmtx");
    if (!cmap.Present() || !head.Present() || !hhea.Present() || !hmtx.Present()) {
        return {}; // the font reader refuses a font without these itself
    }
    const Table glyf = table("glyf"), loca = table("loca"), maxp = table("maxp");
    if (!glyf.Present()) {
        return "font has no TrueType outlines";
    }
    if (!loca.Present()) {
        return {}; // refused by the font reader
    }
    if (!maxp.Present()) {
        return "font has no 'maxp' table"; // without one the reader takes every glyph number as valid
    }
    std::string fault = CheckCharacterMap(cmap);
    if (fault.empty()) {
        fault = CheckGlyphs(head, maxp, loca, glyf);
    }
    if (fault.empty()) {
        fault = CheckMetrics(hhea, hmtx, maxp.Read(4, 2));
    }
    // Kerning comes from 'GPOS' when the font has one, else from 'kern'.
    if (const Table gpos = table("GPOS"); fault.empty() && gpos.Present()) {
        fault = CheckPairPositioning(gpos);
    } else if (const Table kern = table("kern"); fault.empty() && kern.Present()) {
        fault = CheckKerning(kern);
    }
    return fault;
}

} // namespace Orvek::Renderer
