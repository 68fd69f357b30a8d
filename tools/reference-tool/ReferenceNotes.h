#pragma once

#include <span>

// What the pages say that the code holds only as behaviour or prose: which system reads a component, the names of
// an integer code's values and when a lifecycle method runs. Each row is checked against the code when the pages
// are made: a row that names a record, key, code or method that does not exist is a fault, and so is a component,
// a code or a method that has no row.
namespace Orvek::Reference {

/// What reads one component kind in the player (a system, or none: behaviour in scripts).
struct ReaderNote {
    const char* component; ///< as the component list names it ("LightComponent", "Physics::Body2DComponent")
    const char* readBy;
};

/// The names of an integer code's values ("0 directional, 1 point, 2 spot"), in value order, for a code whose enum
/// does not name them itself (Core/CodeName.h); null names mark a ranged number that is a count or size, not a code.
struct CodeNote {
    const char* record; ///< a record key or a scene block ("skybox")
    const char* key;    ///< the field; "list.key" for a field of a list of records
    const char* names;
};

/// When the script system calls one lifecycle method of a script class.
struct LifecycleNote {
    const char* declaration; ///< as the script system looks it up ("void OnUpdate(float)")
    const char* when;
};

/// A record to read in place of an empty one, for a record that adds its component only from some keys (a mesh
/// needs vertices and indices).
struct ProbeNote {
    const char* record;
    const char* json;
};

std::span<const ReaderNote> ReaderNotes();
std::span<const ProbeNote> ProbeNotes();
std::span<const CodeNote> CodeNotes();
std::span<const LifecycleNote> LifecycleNotes();

} // namespace Orvek::Reference
