/*
 * Lets scripts read and change an entity's HUD widget and rasterised text through free functions
 * that take the entity's id. Each call looks the component up afresh in the World of the active
 * script services, so no component pointer outlives a call. Without a World or component, a setter
 * does nothing and a getter returns an empty string, zero or false. The setters hand a small
 * lambda to a helper that runs it only when the component was found, and the text helper also
 * raises the dirty flag. The two registration functions at the end tie these functions to their
 * script declarations.
 */
#include "Scripting/ScriptBindingsHUD.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// Null without an active World, and a null from the component lookup is passed on, so callers need
// just one test for both cases.
ECS::HUDWidgetComponent* Widget(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<ECS::HUDWidgetComponent>(entity) : nullptr;
}

// Runs change at most once and before returning, which is why the setters' lambdas may capture
// their arguments by reference.
template <typename F>
void ChangeWidget(uint64_t entity, F change)
{
    if (auto* widget = Widget(entity)) {
        change(*widget);
    }
}

void HUDSetVisible(uint64_t entity, bool visible)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.visible = visible; });
}
bool HUDIsVisible(uint64_t entity)
{
    const auto* widget = Widget(entity);
    // A hidden widget and a missing one both read as false; a script cannot tell them apart from
    // this result.
    return widget != nullptr && widget->visible;
}
void HUDSetText(uint64_t entity, const std::string& text)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.text = text; });
}
std::string HUDGetText(uint64_t entity)
{
    const auto* widget = Widget(entity);
    return widget != nullptr ? widget->text : std::string();
}
// A zero maximum is stored as given: the drawing guards it.
void HUDSetValue(uint64_t entity, float value, float maximum)
{
    // Neither number is clamped against the other: 150 with a maximum of 100 is stored, and read
    // back, as 150.
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) {
        w.currentValue = value;
        w.maxValue = maximum;
    });
}
float HUDGetValue(uint64_t entity)
{
    const auto* widget = Widget(entity);
    return widget != nullptr ? widget->currentValue : 0.0f;
}
float HUDGetMaxValue(uint64_t entity)
{
    const auto* widget = Widget(entity);
    // 0 can mean a stored maximum of zero or no widget at all, so a script that divides by the
    // result has to test it first.
    return widget != nullptr ? widget->maxValue : 0.0f;
}
void HUDSetFillColor(uint64_t entity, float r, float g, float b)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.fillColor = ECS::Vector3{r, g, b}; });
}
void HUDSetTextColor(uint64_t entity, float r, float g, float b)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.textColor = ECS::Vector3{r, g, b}; });
}
void HUDSetPosition(uint64_t entity, float x, float y)
{
    // The position goes into the widget's anchor fields exactly as given, with no range check.
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) {
        w.anchorX = x;
        w.anchorY = y;
    });
}
void HUDSetSize(uint64_t entity, float width, float height)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) {
        w.width = width;
        w.height = height;
    });
}
void HUDSetFontSize(uint64_t entity, float size)
{
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.fontSize = size; });
}
void HUDSetBindField(uint64_t entity, const std::string& field)
{
    // The name is only stored; an unknown field is not reported to the script here.
    ChangeWidget(entity, [&](ECS::HUDWidgetComponent& w) { w.bindField = field; });
}

/// Applies change to the entity's text and has it rasterised again, even when nothing differs.
template <typename F>
void ChangeText(uint64_t entity, F change)
{
    ECS::World* world = ActiveScriptServices().world;
    if (auto* text = world != nullptr ? world->GetComponent<ECS::TextComponent>(entity) : nullptr) {
        change(*text);
        // This helper is the one place in the setters' path that raises the flag. A setter that
        // wrote the component directly would store its value without asking for a new raster.
        text->dirty = true;
    }
}

void TextSetContent(uint64_t entity, const std::string& content)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.text = content; });
}
std::string TextGetContent(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    // Looks the component up directly instead of going through ChangeText, which would mark the
    // text dirty on a mere read.
    const auto* text = world != nullptr ? world->GetComponent<ECS::TextComponent>(entity) : nullptr;
    return text != nullptr ? text->text : std::string();
}
void TextSetFontSize(uint64_t entity, float size)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.fontSize = size; });
}
void TextSetColor(uint64_t entity, float r, float g, float b)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.textColor = ECS::Vector3{r, g, b}; });
}
void TextSetBgColor(uint64_t entity, float r, float g, float b)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.bgColor = ECS::Vector3{r, g, b}; });
}
void TextSetBgOpacity(uint64_t entity, float opacity)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.bgOpacity = opacity; });
}
// 0 left, 1 centred, 2 right; anything else (negative values too) changes nothing, not even the flag.
void TextSetAlignment(uint64_t entity, int align)
{
    // The cast folds both bounds into one comparison: -1 becomes 4294967295 and fails it, just as
    // 3 does.
    if (static_cast<uint32_t>(align) <= 2u) {
        ChangeText(entity, [&](ECS::TextComponent& t) { t.horizontalAlign = align; });
    }
}
void TextSetWrapWidth(uint64_t entity, float width)
{
    ChangeText(entity, [&](ECS::TextComponent& t) { t.wrapWidth = width; });
}

} // namespace

void RegisterHUDBindings(asIScriptEngine* engine)
{
    // Each declaration has to agree with its function in parameter order and types, such as uint64
    // with uint64_t. The declarations also use string, so that type must be registered with the
    // engine before this runs.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void HUD_SetVisible(uint64, bool)", HUDSetVisible),
        ORVEK_SCRIPT_ROW("bool HUD_IsVisible(uint64)", HUDIsVisible),
        ORVEK_SCRIPT_ROW("void HUD_SetText(uint64, const string &in)", HUDSetText),
        ORVEK_SCRIPT_ROW("string HUD_GetText(uint64)", HUDGetText),
        ORVEK_SCRIPT_ROW("void HUD_SetValue(uint64, float, float)", HUDSetValue),
        ORVEK_SCRIPT_ROW("float HUD_GetValue(uint64)", HUDGetValue),
        ORVEK_SCRIPT_ROW("float HUD_GetMaxValue(uint64)", HUDGetMaxValue),
        ORVEK_SCRIPT_ROW("void HUD_SetFillColor(uint64, float, float, float)", HUDSetFillColor),
        ORVEK_SCRIPT_ROW("void HUD_SetTextColor(uint64, float, float, float)", HUDSetTextColor),
        ORVEK_SCRIPT_ROW("void HUD_SetPosition(uint64, float, float)", HUDSetPosition),
        ORVEK_SCRIPT_ROW("void HUD_SetSize(uint64, float, float)", HUDSetSize),
        ORVEK_SCRIPT_ROW("void HUD_SetFontSize(uint64, float)", HUDSetFontSize),
        ORVEK_SCRIPT_ROW("void HUD_SetBindField(uint64, const string &in)", HUDSetBindField),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterHUDBindings", kRows);
}

void RegisterTextBindings(asIScriptEngine* engine)
{
    // Alignment is declared as a plain int, so the limit to 0, 1 and 2 is kept by TextSetAlignment
    // and not by the script's type system.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Text_SetContent(uint64, const string &in)", TextSetContent),
        ORVEK_SCRIPT_ROW("string Text_GetContent(uint64)", TextGetContent),
        ORVEK_SCRIPT_ROW("void Text_SetFontSize(uint64, float)", TextSetFontSize),
        ORVEK_SCRIPT_ROW("void Text_SetColor(uint64, float, float, float)", TextSetColor),
        ORVEK_SCRIPT_ROW("void Text_SetBgColor(uint64, float, float, float)", TextSetBgColor),
        ORVEK_SCRIPT_ROW("void Text_SetBgOpacity(uint64, float)", TextSetBgOpacity),
        ORVEK_SCRIPT_ROW("void Text_SetAlignment(uint64, int)", TextSetAlignment),
        ORVEK_SCRIPT_ROW("void Text_SetWrapWidth(uint64, float)", TextSetWrapWidth),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterTextBindings", kRows);
}

} // namespace Orvek::Scripting
