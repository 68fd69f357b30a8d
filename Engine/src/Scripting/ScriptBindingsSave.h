#pragma once

class asIScriptEngine;

// The save and rewind modules: SaveGame_* (slots 0 to 19 and checkpoints), Meta_* (values kept across runs),
// AutoSave_* (the timed auto-save) and Rewind_* (record and rewind of entities and the scene). Each function does
// nothing and returns its default while its service is null.
namespace Orvek::Scripting {

void RegisterSaveBindings(asIScriptEngine* engine);
void RegisterRewindBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
