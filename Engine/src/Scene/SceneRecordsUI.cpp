// Records of the on-screen interface: "hudWidget" and "uiCanvas", whose theme and element objects nest inside it.
#include "Scene/SceneRecordsUI.h"

#include <algorithm>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneRecordsRender2D.h"

namespace Orvek::Scene {

using namespace ECS;
using GUI::UICanvasComponent;
using GUI::UIElement;
using GUI::UITheme;

namespace {

// The first three limits count bytes of a string, the last three entries of an array. Array
// entries past the limit are dropped on reading without an error: of 10500 elements the first
// 10000 are kept. Writing does not apply the array limits.
constexpr std::size_t kMaxName = 1024;
constexpr std::size_t kMaxText = 65536;
constexpr std::size_t kMaxUIPath = 4096;
constexpr std::size_t kMaxElements = 10000;
constexpr std::size_t kMaxChildIds = 10000;
constexpr std::size_t kMaxOptions = 1000;

// "sourceEntity" is read as the id saved in the file. It means nothing in the running world until
// RemapHudSource has translated it.
constexpr auto kHudFields = Fields(
    RangedField("type", &HUDWidgetComponent::type, 0, 5),
    Field("visible", &HUDWidgetComponent::visible, kFieldAsNumber),
    Field("screenSpace", &HUDWidgetComponent::screenSpace, kFieldAsNumber),
    Field("anchorX", &HUDWidgetComponent::anchorX), Field("anchorY", &HUDWidgetComponent::anchorY),
    Field("width", &HUDWidgetComponent::width, kFieldExact), Field("height", &HUDWidgetComponent::height, kFieldExact),
    Field("fillColor", &HUDWidgetComponent::fillColor), Field("bgColor", &HUDWidgetComponent::bgColor),
    Field("textColor", &HUDWidgetComponent::textColor), Field("fontSize", &HUDWidgetComponent::fontSize),
    Field("text", &HUDWidgetComponent::text), Field("sourceEntity", &HUDWidgetComponent::sourceEntity),
    Field("bindField", &HUDWidgetComponent::bindField), Field("currentValue", &HUDWidgetComponent::currentValue),
    Field("maxValue", &HUDWidgetComponent::maxValue), Field("worldOffset", &HUDWidgetComponent::worldOffset),
    Field("maxRenderDistance", &HUDWidgetComponent::maxRenderDistance));

// A saved id names an entity of the document; one the document does not hold becomes 0, the widget's own entity.
void RemapHudSource(World& world, Entity entity, const SavedIdTable& ids)
{
    // An entity without a widget is passed over.
    if (HUDWidgetComponent* widget = world.GetComponent<HUDWidgetComponent>(entity)) {
        // The null id is kept without a lookup, so a widget with no source stays that way. The
        // translation overwrites the saved id, so it must run once per loaded widget: a second
        // pass would look up an id that is already a live entity's.
        widget->sourceEntity = widget->sourceEntity == kNullEntity ? kNullEntity : ids.Lookup(widget->sourceEntity);
    }
}

// The two nine-slice members are not listed, as they are nested objects written only when set;
// DeserializeUITheme and SerializeUITheme add them.
constexpr auto kThemeFields = Fields(
    Field("name", &UITheme::name), Field("primary", &UITheme::primary), Field("secondary", &UITheme::secondary),
    Field("background", &UITheme::background), Field("surface", &UITheme::surface), Field("error", &UITheme::error),
    Field("textPrimary", &UITheme::textPrimary), Field("textSecondary", &UITheme::textSecondary),
    Field("textDisabled", &UITheme::textDisabled), Field("buttonDefault", &UITheme::buttonDefault),
    Field("buttonHovered", &UITheme::buttonHovered), Field("buttonPressed", &UITheme::buttonPressed),
    Field("buttonDisabled", &UITheme::buttonDisabled), Field("inputBg", &UITheme::inputBg),
    Field("inputBorder", &UITheme::inputBorder), Field("inputFocused", &UITheme::inputFocused),
    Field("sliderTrack", &UITheme::sliderTrack), Field("sliderFill", &UITheme::sliderFill),
    Field("sliderThumb", &UITheme::sliderThumb), Field("checkboxBg", &UITheme::checkboxBg),
    Field("checkboxChecked", &UITheme::checkboxChecked), Field("toggleOffBg", &UITheme::toggleOffBg),
    Field("toggleOnBg", &UITheme::toggleOnBg), Field("toggleKnob", &UITheme::toggleKnob),
    Field("borderRadius", &UITheme::borderRadius), Field("borderWidth", &UITheme::borderWidth),
    Field("fontSizeBody", &UITheme::fontSizeBody), Field("fontSizeHeading", &UITheme::fontSizeHeading),
    Field("fontSizeSmall", &UITheme::fontSizeSmall), Field("spacing", &UITheme::spacing),
    Field("bgAlpha", &UITheme::bgAlpha), Field("focusBorderWidth", &UITheme::focusBorderWidth));

// The "anchor" object groups keys in the file only. The members lie directly in UIElement, so this
// list, the style list and the data list all fill the same element.
constexpr auto kUIAnchorFields =
    Fields(Field("anchorMin", &UIElement::anchorMin), Field("anchorMax", &UIElement::anchorMax),
           Field("pivot", &UIElement::pivot), Field("offsetLeft", &UIElement::offsetLeft),
           Field("offsetRight", &UIElement::offsetRight), Field("offsetTop", &UIElement::offsetTop),
           Field("offsetBottom", &UIElement::offsetBottom));

// The style object in the file can also hold "nineSlice", which the element functions read and
// write beside this list.
constexpr auto kStyleFields =
    Fields(Field("bgColor", &UIElement::bgColor), Field("textColor", &UIElement::textColor),
           Field("borderColor", &UIElement::borderColor), Field("bgAlpha", &UIElement::bgAlpha),
           Field("borderRadius", &UIElement::borderRadius), Field("borderWidth", &UIElement::borderWidth),
           Field("fontSize", &UIElement::fontSize), Field("focusColor", &UIElement::focusColor));

// Gates "tooltipText" alone; "tooltipDelay" is written with or without a text.
bool HasTooltip(const UIElement& element) { return !element.tooltipText.empty(); }

// "options" is read by hand: at most 1000 strings, each cut.
constexpr auto kDataFields = Fields(
    BoundedField("text", &UIElement::text, kMaxText), Field("textAlignH", &UIElement::textAlignH, kFieldAsNumber),
    Field("textAlignV", &UIElement::textAlignV, kFieldAsNumber),
    BoundedField("imagePath", &UIElement::imagePath, kMaxUIPath), Field("imageTint", &UIElement::imageTint),
    Field("imageAlpha", &UIElement::imageAlpha), Field("progressValue", &UIElement::progressValue),
    Field("progressFillColor", &UIElement::progressFillColor), Field("sliderValue", &UIElement::sliderValue),
    Field("sliderMin", &UIElement::sliderMin), Field("sliderMax", &UIElement::sliderMax),
    Field("checked", &UIElement::checked, kFieldAsNumber),
    Field("selectedOption", &UIElement::selectedOption, kFieldAsNumber),
    BoundedField("inputText", &UIElement::inputText, kMaxText),
    BoundedField("placeholder", &UIElement::placeholder, kMaxText),
    Field("gridColumns", &UIElement::gridColumns, kFieldAsNumber),
    Field("activeTabIndex", &UIElement::activeTabIndex, kFieldAsNumber),
    Field("tooltipDelay", &UIElement::tooltipDelay),
    BoundedField("tooltipText", &UIElement::tooltipText, kMaxText).WrittenWhen(&HasTooltip),
    Field("listSelectedIndex", &UIElement::listSelectedIndex, kFieldAsNumber));

// Ids are unsigned in the file and int32 in the element; the same 32 bits either way.
int32_t ReadElementId(const Json& value) { return static_cast<int32_t>(JsonToUInt32(value)); }
// An id of -1 goes out as 4294967295, and ReadElementId turns that back into -1.
Json WriteId(int32_t id) { return Json(static_cast<uint32_t>(id)); }

} // namespace

// Builds an element by laying the file's values over a default one, so a value that is no object
// gives a plain default element. The nested "anchor", "style" and "data" objects are each
// optional, and one of the wrong form is skipped without affecting the others.
GUI::UIElement DeserializeUIElement(const Json& value)
{
    UIElement element;
    if (!value.is_object()) {
        return element;
    }
    if (const Json* id = FindField(value, "id")) {
        element.id = ReadElementId(*id);
    }
    ReadBoundedField(value, "name", element.name, kMaxName);
    if (const Json* type = FindField(value, "type")) {
        // The number is cut to a byte before the check, so 259 counts as 3. Codes 0 to 16 are
        // taken; 17 or 200 leaves the default type, which keeps values without a known meaning out
        // of the enum. A new element type needs the limit raised.
        const auto code = static_cast<uint8_t>(JsonToUInt32(*type));
        if (code < 17) {
            element.type = static_cast<GUI::UIElementType>(code);
        }
    }
    ReadField(value, "visible", element.visible);
    ReadField(value, "enabled", element.enabled);
    ReadField(value, "focusable", element.focusable);
    ReadField(value, "tabOrder", element.tabOrder);
    if (const Json* parent = FindField(value, "parentId")) {
        element.parentId = ReadElementId(*parent);
    }
    if (const Json* children = FindField(value, "childIds"); children != nullptr && children->is_array()) {
        // The count is cut before reserving, so the file's array length cannot demand more memory
        // than the limit allows. Order and duplicates are kept as they stand.
        const std::size_t kept = std::min(children->size(), kMaxChildIds);
        element.childIds.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            element.childIds.push_back(ReadElementId((*children)[i]));
        }
    }
    if (const Json* anchor = FindField(value, "anchor"); anchor != nullptr && anchor->is_object()) {
        ReadFields(*anchor, element, kUIAnchorFields);
    }
    if (const Json* style = FindField(value, "style"); style != nullptr && style->is_object()) {
        ReadFields(*style, element, kStyleFields);
        // Looked up inside "style", not in the element's own object, matching where
        // SerializeUIElement puts it.
        if (const Json* slice = FindField(*style, "nineSlice"); slice != nullptr && slice->is_object()) {
            DeserializeNineSlice(*slice, element.nineSlice);
        }
    }
    if (const Json* data = FindField(value, "data"); data != nullptr && data->is_object()) {
        ReadFields(*data, element, kDataFields);
        // Read by hand because the list has two limits: the number of options and the bytes of
        // each one. It lies inside "data", next to the listed fields.
        if (const Json* options = FindField(*data, "options"); options != nullptr && options->is_array()) {
            const std::size_t kept = std::min(options->size(), kMaxOptions);
            element.options.reserve(kept);
            for (std::size_t i = 0; i < kept; ++i) {
                element.options.push_back(JsonToBoundedString((*options)[i], kMaxText));
            }
        }
    }
    ReadBoundedField(value, "accessibleLabel", element.accessibleLabel, kMaxName);
    ReadBoundedField(value, "onClickEvent", element.onClickEvent, kMaxName);
    ReadBoundedField(value, "onValueChangedEvent", element.onValueChangedEvent, kMaxName);
    ReadBoundedField(value, "onSubmitEvent", element.onSubmitEvent, kMaxName);
    return element;
}

// Writes the nested form DeserializeUIElement expects. The two are kept in step by hand for the
// keys outside the field lists, so a change to such a key must be made in both.
Json SerializeUIElement(const GUI::UIElement& element)
{
    Json out = Json::object();
    out["id"] = WriteId(element.id);
    out["name"] = element.name;
    out["type"] = static_cast<uint32_t>(element.type);
    // Saved as the number 1.0 or 0.0, while "enabled" and "focusable" are saved as booleans.
    // Tidying this up would change the form of saved scenes.
    out["visible"] = element.visible ? 1.0 : 0.0;
    out["enabled"] = element.enabled;
    out["focusable"] = element.focusable;
    out["tabOrder"] = element.tabOrder;
    out["parentId"] = WriteId(element.parentId);
    // The array is written even when the element has no children, unlike "options" below, which is
    // left out when empty.
    Json children = Json::array();
    for (const int32_t child : element.childIds) {
        children.push_back(WriteId(child));
    }
    out["childIds"] = std::move(children);
    out["anchor"] = WriteRecordFields(element, kUIAnchorFields);
    Json style = WriteRecordFields(element, kStyleFields);
    // The slice has to be added before the style object is moved into the result; afterwards the
    // local no longer holds the content.
    if (HasNineSlice(element.nineSlice)) {
        style["nineSlice"] = SerializeNineSlice(element.nineSlice);
    }
    out["style"] = std::move(style);
    Json data = WriteRecordFields(element, kDataFields);
    // Assigning the vector of strings makes a JSON array with the options in order.
    if (!element.options.empty()) {
        data["options"] = element.options;
    }
    out["data"] = std::move(data);
    // Left out when empty, and the reader then keeps the default label. The three event names
    // below are written even when empty.
    if (!element.accessibleLabel.empty()) {
        out["accessibleLabel"] = element.accessibleLabel;
    }
    out["onClickEvent"] = element.onClickEvent;
    out["onValueChangedEvent"] = element.onValueChangedEvent;
    out["onSubmitEvent"] = element.onSubmitEvent;
    return out;
}

// A value that is no object gives the default theme, which DeserializeUICanvasComponent relies on.
// Each slice is filled in place, so a missing one stays at the theme's default.
GUI::UITheme DeserializeUITheme(const Json& value)
{
    UITheme theme;
    if (!value.is_object()) {
        return theme;
    }
    ReadFields(value, theme, kThemeFields);
    if (const Json* slice = FindField(value, "panelNineSlice"); slice != nullptr && slice->is_object()) {
        DeserializeNineSlice(*slice, theme.panelNineSlice);
    }
    if (const Json* slice = FindField(value, "buttonNineSlice"); slice != nullptr && slice->is_object()) {
        DeserializeNineSlice(*slice, theme.buttonNineSlice);
    }
    return theme;
}

// A slice that HasNineSlice rejects leaves no key behind, so a theme without slices writes the
// listed fields alone.
Json SerializeUITheme(const GUI::UITheme& theme)
{
    Json out = WriteRecordFields(theme, kThemeFields);
    if (HasNineSlice(theme.panelNineSlice)) {
        out["panelNineSlice"] = SerializeNineSlice(theme.panelNineSlice);
    }
    if (HasNineSlice(theme.buttonNineSlice)) {
        out["buttonNineSlice"] = SerializeNineSlice(theme.buttonNineSlice);
    }
    return out;
}

// Reads the canvas's own settings, then its theme, then the elements, each through its own
// function. Parent and child ids are taken over as numbers; nothing here checks that they name an
// element of the canvas.
GUI::UICanvasComponent DeserializeUICanvasComponent(const Json& value)
{
    UICanvasComponent canvas;
    if (!value.is_object()) {
        return canvas;
    }
    ReadBoundedField(value, "canvasName", canvas.canvasName, kMaxName);
    ReadField(value, "visible", canvas.visible);
    ReadField(value, "sortOrder", canvas.sortOrder);
    ReadField(value, "designWidth", canvas.designWidth);
    ReadField(value, "designHeight", canvas.designHeight);
    // Modes 0 to 2 are in range; the upper bound must grow with a new mode.
    ReadRangedField(value, "scaleMode", canvas.scaleMode, 0, 2);
    // No form check is needed here, because DeserializeUITheme itself answers a wrong form with
    // the default theme.
    if (const Json* theme = FindField(value, "theme")) {
        canvas.theme = DeserializeUITheme(*theme);
    }
    // Taken as stored, not worked out from the ids of the elements read below.
    ReadField(value, "nextElementId", canvas.nextElementId);
    if (const Json* elements = FindField(value, "elements"); elements != nullptr && elements->is_array()) {
        const std::size_t kept = std::min(elements->size(), kMaxElements);
        canvas.elements.reserve(kept);
        // Every kept entry adds an element, even one that is no object, so an element's position
        // equals its position in the file.
        for (std::size_t i = 0; i < kept; ++i) {
            canvas.elements.push_back(DeserializeUIElement((*elements)[i]));
        }
    }
    return canvas;
}

// The theme and the element array are written whatever they hold, so a canvas without elements
// saves an empty array. "visible" takes the same numeric form as in an element.
Json SerializeUICanvasComponent(const GUI::UICanvasComponent& canvas)
{
    Json out = Json::object();
    out["canvasName"] = canvas.canvasName;
    out["visible"] = canvas.visible ? 1.0 : 0.0;
    out["sortOrder"] = canvas.sortOrder;
    out["designWidth"] = WriteFloat(canvas.designWidth);
    out["designHeight"] = WriteFloat(canvas.designHeight);
    out["scaleMode"] = static_cast<uint32_t>(canvas.scaleMode);
    out["theme"] = SerializeUITheme(canvas.theme);
    out["nextElementId"] = canvas.nextElementId;
    Json elements = Json::array();
    for (const UIElement& element : canvas.elements) {
        elements.push_back(SerializeUIElement(element));
    }
    out["elements"] = std::move(elements);
    return out;
}

void RegisterUIRecords(SceneRecordTable& table)
{
    SceneRecord hud = MakeListedRecord<HUDWidgetComponent, kHudFields>();
    // The hook is set before the record goes into the table. The canvas record has none, since its
    // element ids are numbers of its own and are not translated through the saved entity ids.
    hud.remap = &RemapHudSource;
    table.Add(hud);
    table.Add(MakeSceneRecord<UICanvasComponent, &DeserializeUICanvasComponent, &SerializeUICanvasComponent>());
}

} // namespace Orvek::Scene
