/*
 * Gives scripts access to UI canvases, to the elements inside them and to localised strings. A UI
 * call names an entity, and mostly an element id too; FindCanvas and FindElement resolve these
 * anew at each call, so no pointer is kept between calls. When the World, canvas or element is
 * missing, setters do nothing and getters return a zero, false or empty value. Simple fields go
 * through the SetField and GetField templates, while fields with a range, a path check or several
 * parts have their own functions. The Loc_* functions forward to function pointers in the script
 * services and have their own fallbacks.
 */
#include "Scripting/ScriptBindingsUI.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using GUI::UICanvasComponent;
using GUI::UIElement;

constexpr const char* kUIRegistrar = "Orvek::Scripting::RegisterUIBindings";

// Null stands for both a missing World and an entity without a canvas; callers treat the two
// alike.
UICanvasComponent* FindCanvas(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<UICanvasComponent>(entity) : nullptr;
}

// Ids are looked up within one canvas, so an id means something only together with its entity.
UIElement* FindElement(uint64_t entity, int32_t id)
{
    UICanvasComponent* canvas = FindCanvas(entity);
    return canvas != nullptr ? canvas->FindElement(id) : nullptr;
}

// For example, -0.5 gives 0, 1.7 gives 1 and 0.4 stays 0.4. NaN fails both comparisons and is
// returned unchanged.
float ClampToUnit(float value) { return value < 0.0f ? 0.0f : std::min(value, 1.0f); }

void UI_SetCanvasVisible(uint64_t entity, bool visible)
{
    if (UICanvasComponent* canvas = FindCanvas(entity)) {
        canvas->visible = visible;
    }
}

// False means either a hidden canvas or none at all.
bool UI_IsCanvasVisible(uint64_t entity)
{
    const UICanvasComponent* canvas = FindCanvas(entity);
    return canvas != nullptr && canvas->visible;
}

void UI_SetCanvasSortOrder(uint64_t entity, int32_t order)
{
    if (UICanvasComponent* canvas = FindCanvas(entity)) {
        canvas->sortOrder = order;
    }
}

// Member is a pointer to the UIElement field and V the type the script passes, both named in the
// table below. The value is stored without any check, so a field that has limits needs a function
// of its own, as progress and slider values have.
template <auto Member, typename V>
void SetField(uint64_t entity, int32_t id, V value)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->*Member = value;
    }
}

// The cast turns the field into the type the script declaration promises. A missing element gives
// V{}, so UI_IsElementVisible answers false and UI_GetProgress answers 0.
template <auto Member, typename V>
V GetField(uint64_t entity, int32_t id)
{
    const UIElement* element = FindElement(entity, id);
    return element != nullptr ? static_cast<V>(element->*Member) : V{};
}

void UI_SetText(uint64_t entity, int32_t id, const std::string& text)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->text = text;
    }
}

// An empty string comes back for a missing element as well as for one whose text is empty.
std::string UI_GetText(uint64_t entity, int32_t id)
{
    const UIElement* element = FindElement(entity, id);
    return element != nullptr ? element->text : std::string();
}

// Progress is kept as a fraction from 0 to 1, so a script showing 30 of 120 passes 0.25; passing
// 30 would store 1.
void UI_SetProgress(uint64_t entity, int32_t id, float value)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->progressValue = ClampToUnit(value);
    }
}

// The limits are the element's own. With a minimum of 10 and a maximum of 50, 5 is stored as 10,
// 70 as 50, and 30 as it is.
void UI_SetSliderValue(uint64_t entity, int32_t id, float value)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->sliderValue = value < element->sliderMin ? element->sliderMin : std::min(value, element->sliderMax);
    }
}

// The resolver opens what is stored here, so a path that leaves the game's folder is refused; empty means none.
void UI_SetImagePath(uint64_t entity, int32_t id, const std::string& path)
{
    // The path check runs only for an existing element and a non-empty path. A refused path leaves
    // the previous image in place, whereas an empty one gets through and removes it.
    UIElement* element = FindElement(entity, id);
    if (element == nullptr || (!path.empty() && !ValidateScriptAssetPath(path, "UI_SetImagePath"))) {
        return;
    }
    element->imagePath = path;
}

void UI_SetImageAlpha(uint64_t entity, int32_t id, float alpha)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->imageAlpha = ClampToUnit(alpha);
    }
}

// Colour and alpha are separate fields set together here. Neither is clamped, unlike the image
// alpha above.
void UI_SetBgColor(uint64_t entity, int32_t id, float r, float g, float b, float a)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->bgColor = {r, g, b};
        element->bgAlpha = a;
    }
}

// Takes no alpha, so this sets the three colour parts only.
void UI_SetTextColor(uint64_t entity, int32_t id, float r, float g, float b)
{
    if (UIElement* element = FindElement(entity, id)) {
        element->textColor = {r, g, b};
    }
}

// The id is stored without looking up the element, which is what lets UI_ClearFocus pass 0 through
// here.
void UI_SetFocus(uint64_t entity, int32_t id)
{
    if (UICanvasComponent* canvas = FindCanvas(entity)) {
        canvas->focusedElementId = id;
    }
}

// Id 0 stands for no focused element.
void UI_ClearFocus(uint64_t entity) { UI_SetFocus(entity, 0); }

// Returns 0 both when nothing has focus and when the entity has no canvas.
int32_t UI_GetFocusedElement(uint64_t entity)
{
    const UICanvasComponent* canvas = FindCanvas(entity);
    return canvas != nullptr ? canvas->focusedElementId : 0;
}

// Without a canvas this is false even for id 0, although UI_GetFocusedElement returns 0 in that
// case.
bool UI_IsFocused(uint64_t entity, int32_t id)
{
    const UICanvasComponent* canvas = FindCanvas(entity);
    return canvas != nullptr && canvas->focusedElementId == id;
}

// Two tests are needed, here and in the functions below: the table itself may be absent, and each
// of its pointers starts out null and may be left unset. Returning the key keeps some text on
// screen that also shows which string was asked for.
std::string Loc_Get(const std::string& key)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.localization != nullptr && services.localization->getString != nullptr
               ? services.localization->getString(key)
               : key;
}

std::string Loc_GetWithFallback(const std::string& key, const std::string& fallback)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.localization != nullptr && services.localization->getStringWithFallback != nullptr
               ? services.localization->getStringWithFallback(key, fallback)
               : fallback;
}

// With no setter installed the request is dropped, and Loc_GetLocale goes on reporting whatever it
// did before.
void Loc_SetLocale(const std::string& locale)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.localization != nullptr && services.localization->setLocale != nullptr) {
        services.localization->setLocale(locale);
    }
}

std::string Loc_GetLocale()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.localization != nullptr && services.localization->getLocale != nullptr
               ? services.localization->getLocale()
               : "en";
}

// False without a table, which agrees with Loc_Get handing back the bare key then.
bool Loc_HasString(const std::string& key)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.localization != nullptr && services.localization->hasString != nullptr &&
           services.localization->hasString(key);
}

} // namespace

// Each row pairs a script declaration with the C++ function behind it, so parameter types and
// order must be changed on both sides together. Template rows with two arguments stand in an extra
// pair of parentheses because the preprocessor would otherwise take the comma between them as the
// end of a macro argument.
void RegisterUIBindings(asIScriptEngine* engine)
{
    // In registration order.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void UI_SetCanvasVisible(uint64, bool)", UI_SetCanvasVisible),
        ORVEK_SCRIPT_ROW("bool UI_IsCanvasVisible(uint64)", UI_IsCanvasVisible),
        ORVEK_SCRIPT_ROW("void UI_SetCanvasSortOrder(uint64, int)", UI_SetCanvasSortOrder),
        ORVEK_SCRIPT_ROW("void UI_SetText(uint64, int, const string &in)", UI_SetText),
        ORVEK_SCRIPT_ROW("string UI_GetText(uint64, int)", UI_GetText),
        ORVEK_SCRIPT_ROW("void UI_SetElementVisible(uint64, int, bool)", (SetField<&UIElement::visible, bool>)),
        ORVEK_SCRIPT_ROW("bool UI_IsElementVisible(uint64, int)", (GetField<&UIElement::visible, bool>)),
        ORVEK_SCRIPT_ROW("void UI_SetElementEnabled(uint64, int, bool)", (SetField<&UIElement::enabled, bool>)),
        ORVEK_SCRIPT_ROW("void UI_SetProgress(uint64, int, float)", UI_SetProgress),
        ORVEK_SCRIPT_ROW("float UI_GetProgress(uint64, int)", (GetField<&UIElement::progressValue, float>)),
        ORVEK_SCRIPT_ROW("void UI_SetSliderValue(uint64, int, float)", UI_SetSliderValue),
        ORVEK_SCRIPT_ROW("float UI_GetSliderValue(uint64, int)", (GetField<&UIElement::sliderValue, float>)),
        ORVEK_SCRIPT_ROW("void UI_SetChecked(uint64, int, bool)", (SetField<&UIElement::checked, bool>)),
        ORVEK_SCRIPT_ROW("bool UI_IsChecked(uint64, int)", (GetField<&UIElement::checked, bool>)),
        ORVEK_SCRIPT_ROW("void UI_SetImagePath(uint64, int, const string &in)", UI_SetImagePath),
        ORVEK_SCRIPT_ROW("void UI_SetImageAlpha(uint64, int, float)", UI_SetImageAlpha),
        ORVEK_SCRIPT_ROW("void UI_SetBgColor(uint64, int, float, float, float, float)", UI_SetBgColor),
        ORVEK_SCRIPT_ROW("void UI_SetTextColor(uint64, int, float, float, float)", UI_SetTextColor),
        ORVEK_SCRIPT_ROW("bool UI_IsHovered(uint64, int)", (GetField<&UIElement::isHovered, bool>)),
        ORVEK_SCRIPT_ROW("bool UI_IsPressed(uint64, int)", (GetField<&UIElement::isPressed, bool>)),
        ORVEK_SCRIPT_ROW("void UI_SetFocus(uint64, int)", UI_SetFocus),
        ORVEK_SCRIPT_ROW("void UI_ClearFocus(uint64)", UI_ClearFocus),
        ORVEK_SCRIPT_ROW("int UI_GetFocusedElement(uint64)", UI_GetFocusedElement),
        ORVEK_SCRIPT_ROW("bool UI_IsFocused(uint64, int)", UI_IsFocused),
        ORVEK_SCRIPT_ROW("void UI_SetTabOrder(uint64, int, int)", (SetField<&UIElement::tabOrder, int32_t>)),
        ORVEK_SCRIPT_ROW("void UI_SetFocusable(uint64, int, bool)", (SetField<&UIElement::focusable, bool>)),
        ORVEK_SCRIPT_ROW("string Loc_Get(const string &in)", Loc_Get),
        ORVEK_SCRIPT_ROW("string Loc_GetWithFallback(const string &in, const string &in)", Loc_GetWithFallback),
        ORVEK_SCRIPT_ROW("void Loc_SetLocale(const string &in)", Loc_SetLocale),
        ORVEK_SCRIPT_ROW("string Loc_GetLocale()", Loc_GetLocale),
        ORVEK_SCRIPT_ROW("bool Loc_HasString(const string &in)", Loc_HasString),
    };
    RegisterGlobalFunctions(engine, kUIRegistrar, kRows);
}

} // namespace Orvek::Scripting
