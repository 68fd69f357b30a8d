#pragma once

// What the last gather of collider entities saw, so that a step whose collider lists are as they were skips
// finding every gathered entity's body again.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::Physics {

class GatherMemo {
public:
    /// The entity lists of the four collider kinds, in gather order.
    using Lists = std::array<std::span<const ECS::Entity>, 4>;

    /// True when the lists hold exactly what they held at the last Remember, and Forget was not called since.
    bool Matches(const Lists& lists) const;
    /// Keeps a copy of the lists, with no entity left without a body yet.
    void Remember(const Lists& lists);
    /// The next gather must look at every entity again.
    void Forget() { m_Valid = false; }

    /// Notes a gathered entity that is left without a body; notes are kept in gather order.
    void AddUnbuilt(ECS::Entity entity) { m_Unbuilt.push_back(entity); }
    /// Calls build for every entity left without a body, in gather order, and keeps those it returns false
    /// for.
    void RetryUnbuilt(const std::function<bool(ECS::Entity)>& build);

private:
    std::vector<ECS::Entity> m_Entities; ///< the lists one after the other
    std::array<size_t, 4> m_Sizes{};
    std::vector<ECS::Entity> m_Unbuilt;
    bool m_Valid = false;
};

} // namespace Orvek::Physics
