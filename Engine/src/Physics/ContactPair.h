/*
 * Gives two touching entities one key that can be compared, sorted and hashed.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

#include "ECS/Entity.h"

namespace Orvek::Physics {

/// Two entities in contact, lower id first.
struct ContactPair {
    ECS::Entity low = 0;
    ECS::Entity high = 0;

    // Both argument orders give the same pair: Of(7, 3) and Of(3, 7) are {3, 7}.
    static ContactPair Of(ECS::Entity a, ECS::Entity b) { return a < b ? ContactPair{a, b} : ContactPair{b, a}; }
    bool operator==(const ContactPair&) const = default;
    auto operator<=>(const ContactPair&) const = default;
};

struct ContactPairHash {
    size_t operator()(const ContactPair& p) const
    {
        return std::hash<ECS::Entity>{}(p.low) ^ (std::hash<ECS::Entity>{}(p.high) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace Orvek::Physics
