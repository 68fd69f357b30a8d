#pragma once

#include "Scene/JsonValues.h"

namespace Orvek::GUI {
struct NineSlice;
}

// The nine-slice block that the UI element and theme records nest under "nineSlice", "panelNineSlice" and
// "buttonNineSlice". The 2D render records themselves ("sprite2D", "animatedSprite2D", "tilemap",
// "parallaxMachine", "text") are reached through the record table.
namespace Orvek::Scene {

/// Reads the block's keys that are present into slice (a path is cut to 4096 bytes); a block that is not an
/// object changes nothing.
void DeserializeNineSlice(const Json& block, GUI::NineSlice& slice);
/// True when the slice has an image and a border above 0: only then is the block written.
bool HasNineSlice(const GUI::NineSlice& slice);
/// The block: "texturePath" and the four borders, rounded.
Json SerializeNineSlice(const GUI::NineSlice& slice);

} // namespace Orvek::Scene
