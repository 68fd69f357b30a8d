#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::VisualScript {

/// The value carried by a data pin. The alternative index is part of the data: bool 0, int 1, float 2,
/// string 3, Vector2 4, Vector3 5, Vector4 6, uint64 7 (entities travel as uint64). Default: bool false.
using Value = std::variant<bool, int32_t, float, std::string, Math::Vector2, Math::Vector3, Math::Vector4, uint64_t>;

/// Type of a pin. Not the numbering of the Value alternatives: Float is 2 and Int is 3 here.
enum class PinType : uint8_t {
    Exec = 0,
    Bool = 1,
    Float = 2,
    Int = 3,
    String = 4,
    Vector2 = 5,
    Vector3 = 6,
    Vector4 = 7,
    Entity = 10,
    Any = 11,
};

} // namespace Orvek::VisualScript
