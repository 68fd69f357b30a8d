#pragma once

#include <span>
#include <type_traits>

// The words a stored integer code's values go by on the game maker's reference pages, kept beside the code's
// enum so that a value and its name have one place. An enum names its values with a table and a CodeNames
// function next to it, which the pages find by the enum's type:
//
//     inline constexpr CodeName<AlphaMode> kAlphaModeNames[] = {{AlphaMode::Opaque, "opaque"}, ...};
//     constexpr std::span<const CodeName<AlphaMode>> CodeNames(AlphaMode) { return kAlphaModeNames; }
//
// A code whose values no system tells apart has no such table: its values are named by number only.
namespace Orvek {

/// One value of a code and what the pages call it.
template <typename E>
struct CodeName {
    E value;
    const char* name;
};

/// An enum whose header names its values for the pages, in value order.
template <typename E>
concept NamedCode = std::is_enum_v<E> && requires(E value)
{
    {
        CodeNames(value)
        } -> std::convertible_to<std::span<const CodeName<E>>>;
};

} // namespace Orvek
