#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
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

namespace Detail {

/// Copies alternative I across when it is a plain type; false for the string.
template <std::size_t I>
bool AssignSame(Value& to, const Value& from)
{
    if constexpr (std::is_trivially_copyable_v<std::variant_alternative_t<I, Value>>) {
        *std::get_if<I>(&to) = *std::get_if<I>(&from);
        return true;
    } else {
        return false;
    }
}

} // namespace Detail

/// to = from, without the variant's general visit when both already hold the same plain alternative (as
/// the values of a flow do from its second run on); other cases assign as the variant does.
template <typename From>
void AssignValue(Value& to, From&& from)
{
    static_assert(std::variant_size_v<Value> == 8, "one case per alternative");
    const std::size_t index = from.index();
    if (to.index() == index) {
        bool done = false;
        switch (index) {
        case 0: done = Detail::AssignSame<0>(to, from); break;
        case 1: done = Detail::AssignSame<1>(to, from); break;
        case 2: done = Detail::AssignSame<2>(to, from); break;
        case 3: done = Detail::AssignSame<3>(to, from); break;
        case 4: done = Detail::AssignSame<4>(to, from); break;
        case 5: done = Detail::AssignSame<5>(to, from); break;
        case 6: done = Detail::AssignSame<6>(to, from); break;
        case 7: done = Detail::AssignSame<7>(to, from); break;
        default: break;
        }
        if (done) {
            return;
        }
    }
    to = std::forward<From>(from);
}

} // namespace Orvek::VisualScript
