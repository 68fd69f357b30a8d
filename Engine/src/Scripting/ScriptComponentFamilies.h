#pragma once

#include <span>

#include "ECS/Components/ComponentList.h"
#include "Scripting/ScriptRegistration.h"

// The component module's families, each a table in its own order, put together by RegisterComponentBindings. A
// kind's family is named by its row of ORVEK_FOR_EACH_COMPONENT ("Light" declares Light() here) and holds the
// functions that follow its presence test; a kind of that list's NoScript has none.
namespace Orvek::Scripting::ComponentFamilies {

#define ORVEK_DECLARE_FAMILY(Type, Key, Script) std::span<const BindingRow> Script();
ORVEK_FOR_EACH_COMPONENT(ORVEK_DECLARE_FAMILY)
#undef ORVEK_DECLARE_FAMILY

/// The camera followers' 2D functions, on Camera2DBoundsComponent; no presence test comes before them.
std::span<const BindingRow> Camera2D();
/// The character controllers' two shared functions; they reach whichever controller the entity has.
std::span<const BindingRow> Controller();

/// The number of Health's functions registered before the first presence tests; the rest follow the timers.
inline constexpr std::size_t kHealthFirstRows = 4;

} // namespace Orvek::Scripting::ComponentFamilies
