#pragma once

// The contact pairs touching at the end of the last step, and the tally of one step's reports against them.

#include <cstdint>
#include <functional>
#include <vector>

#include "Physics/ContactPair.h"

namespace Orvek::Physics {

/// Most pairs that touch in one step touched in the last one too, so a step's reports are looked up among
/// the last step's pairs, through an open-addressing index, and only the pairs new to it are sorted instead
/// of every report.
class ContactPairHistory {
public:
    /// Starts the tally of a step's reports.
    void BeginStep();
    /// Counts a pair reported during this step; true when it touched at the end of the last step.
    bool Report(const ContactPair& pair)
    {
        if (const uint32_t stored = m_Index[SlotOf(pair)]; stored != 0) {
            m_Reported[stored - 1] = 1;
            return true;
        }
        m_New.push_back(pair);
        return false;
    }
    /// Ends the tally: every pair of the last step that was not reported, in ascending order, stays when
    /// stillTouching(pair) says so and goes through gone(pair) otherwise. The reported and kept pairs are
    /// then the ones touching.
    void EndStep(const std::function<bool(const ContactPair&)>& stillTouching,
                 const std::function<void(const ContactPair&)>& gone);

    /// The pairs touching at the end of the last finished step, sorted.
    const std::vector<ContactPair>& Touching() const { return m_Touching; }
    void Clear();

private:
    /// The slot of m_Index where pair is, or the empty slot where it would go.
    size_t SlotOf(const ContactPair& pair) const
    {
        const size_t mask = m_Index.size() - 1;
        const uint64_t mixed = pair.low * 0x9E3779B97F4A7C15ull ^ pair.high * 0xC2B2AE3D27D4EB4Full;
        for (size_t slot = static_cast<size_t>(mixed >> 32) & mask;; slot = (slot + 1) & mask) {
            const uint32_t stored = m_Index[slot];
            if (stored == 0 || m_Touching[stored - 1] == pair) {
                return slot;
            }
        }
    }
    void BuildIndex();

    std::vector<ContactPair> m_Touching;
    /// Position in m_Touching plus one, 0 for an empty slot; a power of two of at least 16 slots and twice
    /// as many as pairs, so a probe always ends at an empty one.
    std::vector<uint32_t> m_Index = std::vector<uint32_t>(16, 0u);
    // Scratch of one step, kept for its room.
    std::vector<uint8_t> m_Reported; ///< by position in m_Touching
    std::vector<ContactPair> m_New;  ///< reported pairs that were not touching, repeats included until sorted
    std::vector<ContactPair> m_Kept;
};

} // namespace Orvek::Physics
