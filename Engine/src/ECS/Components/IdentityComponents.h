#pragma once

#include <string>

namespace Orvek::ECS {

/// The entity's name; the World's name index maps non-empty names to entities.
struct NameComponent {
    std::string name; ///< scene key "name"
};

} // namespace Orvek::ECS
