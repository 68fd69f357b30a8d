#pragma once

namespace Orvek::ECS {

/// True for a component type whose writes a reader must see without looking at every component each frame:
/// World::GetComponent notes each entity it hands a writable one out for in the type's pool
/// (ComponentPool::NoteWritten), and so does an AddComponent that assigns over one. A type opts in with a
/// specialisation beside its definition.
template <typename T>
inline constexpr bool kNotesWrites = false;

} // namespace Orvek::ECS
