#pragma once

// Records of the on-screen interface: "hudWidget" and "uiCanvas" with its theme and elements.

#include "Scene/JsonValues.h"

namespace Orvek::GUI {
struct UICanvasComponent;
struct UIElement;
struct UITheme;
} // namespace Orvek::GUI

namespace Orvek::Scene {

class SceneRecordTable;

GUI::UIElement DeserializeUIElement(const Json& value);
Json SerializeUIElement(const GUI::UIElement& element);
GUI::UITheme DeserializeUITheme(const Json& value);
Json SerializeUITheme(const GUI::UITheme& theme);
GUI::UICanvasComponent DeserializeUICanvasComponent(const Json& value);
Json SerializeUICanvasComponent(const GUI::UICanvasComponent& canvas);

void RegisterUIRecords(SceneRecordTable& table);

} // namespace Orvek::Scene
