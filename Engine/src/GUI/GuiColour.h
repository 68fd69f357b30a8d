#pragma once

#include <imgui.h>

#include <algorithm>

namespace Orvek::GUI {

/// An 8-bit channel of a 0..1 colour value: multiplied by 255 and truncated (the GUI library's own
/// conversion rounds instead).
inline int ColourChannel(float value) { return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

/// RGBA floats 0..1 as the draw lists' packed colour.
inline ImU32 PackColour(float r, float g, float b, float a)
{
    return IM_COL32(ColourChannel(r), ColourChannel(g), ColourChannel(b), ColourChannel(a));
}

} // namespace Orvek::GUI
