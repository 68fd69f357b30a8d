#pragma once

struct ImGuiStyle;

namespace Orvek::GUI {

/// The player's look: Dear ImGui's dark style with rounder, roomier frames and muted green accents.
void ApplyGuiTheme(ImGuiStyle& style);

} // namespace Orvek::GUI
