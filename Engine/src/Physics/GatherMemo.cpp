/*
 * Compares the collider lists with a flattened copy of the last ones, and retries entities still
 * lacking a body until their build succeeds.
 */
#include "Physics/GatherMemo.h"

#include <algorithm>

namespace Orvek::Physics {

bool GatherMemo::Matches(const Lists& lists) const
{
    if (!m_Valid) {
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        // Sizes are checked first, so [1, 2], [3] differs from [1], [2, 3] although both flatten
        // alike.
        if (lists[i].size() != m_Sizes[i] ||
            !std::equal(lists[i].begin(), lists[i].end(), m_Entities.begin() + static_cast<std::ptrdiff_t>(start))) {
            return false;
        }
        start += m_Sizes[i];
    }
    return true;
}

void GatherMemo::Remember(const Lists& lists)
{
    m_Entities.clear();
    for (size_t i = 0; i < lists.size(); ++i) {
        m_Sizes[i] = lists[i].size();
        m_Entities.insert(m_Entities.end(), lists[i].begin(), lists[i].end());
    }
    m_Unbuilt.clear();
    m_Valid = true;
}

void GatherMemo::RetryUnbuilt(const std::function<bool(ECS::Entity)>& build)
{
    size_t kept = 0;
    for (const ECS::Entity e : m_Unbuilt) {
        if (!build(e)) {
            // Failed entries slide forward in place, which keeps their order.
            m_Unbuilt[kept++] = e;
        }
    }
    m_Unbuilt.resize(kept);
}

} // namespace Orvek::Physics
