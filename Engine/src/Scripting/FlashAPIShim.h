#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

class asIScriptEngine;

// The Flash-style vocabulary for scripts: display objects are entities (transform, sprite or material alpha,
// text, animated sprite or timeline frames), with a stage, math, logged sounds, bookkeeping timers and shared
// objects kept in the save system's meta strings. Every function gives its default while the scripts' World is
// null or the entity lacks the component.
namespace Orvek::Scripting {

/// Registers the 58 Flash_ and Math_ functions; failures are logged and registration goes on.
void RegisterFlashAPIBindings(asIScriptEngine* engine);

/// A named set of string values; each value is kept under the meta key "so_" + name + "_" + key.
class FlashSharedObject {
public:
    std::string name;
    std::unordered_map<std::string, std::string> data;

    /// Every value into the save system's meta strings, then its meta file; without a save system only a
    /// warning.
    void flush() const;
};

namespace FlashAPI {

// The display-object natives, as scripts call them.
float Flash_GetX(uint64_t entity);
void Flash_SetX(uint64_t entity, float x);
float Flash_GetY(uint64_t entity);
void Flash_SetY(uint64_t entity, float y);
float Flash_GetRotation(uint64_t entity);
void Flash_SetRotation(uint64_t entity, float degrees);
float Flash_GetAlpha(uint64_t entity);
void Flash_SetAlpha(uint64_t entity, float alpha);

/// The generator Flash_MathRandom and Math_Random draw from, seeded 42 at start; for tests of the sequence.
std::mt19937& RandomGenerator();

} // namespace FlashAPI

} // namespace Orvek::Scripting
