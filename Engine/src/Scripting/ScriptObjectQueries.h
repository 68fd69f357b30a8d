#pragma once

#include <cstdint>
#include <string>

class asIScriptObject;

namespace Orvek::Scripting {

/// The script object whose method is running at the top of the active context's call stack, or null (no
/// active context, or a global function).
asIScriptObject* CallingScriptObject();
/// The object's first field named "_entityId" read as a 64-bit id; 0 without one.
uint64_t ReadEntityIdField(asIScriptObject* object);
/// Writes the id into the first field named "_entityId" when that field is a "uint64"; true when written.
bool WriteEntityIdField(asIScriptObject* object, uint64_t entity);
/// Runs StartCoroutine(name) for the calling script object (the script function's body).
void Script_StartCoroutine(const std::string& name);

} // namespace Orvek::Scripting
