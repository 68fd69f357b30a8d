#pragma once

#include <string>
#include <vector>

// The pages of docs/reference, each made from the engine's tables. A page maker adds a fault for every note of
// ReferenceNotes that names nothing, and for everything the code has that a note is owed for.
namespace Orvek::Reference {

using Faults = std::vector<std::string>;

/// "records.md": every record key of scenes and saves, with its fields.
std::string RecordsPage(Faults& faults);
/// "script-functions.md": every registered script declaration by module, the lifecycle methods, reserved names.
std::string ScriptFunctionsPage(Faults& faults);
/// "nodes.md": every built-in node type with its pins, by family.
std::string NodesPage(Faults& faults);

} // namespace Orvek::Reference
