#pragma once

// Retained UI canvases with their theme and elements, and the HUD widgets drawn over the game.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::GUI {

/// An image stretched in nine pieces; written to scenes only with a path and a border above 0.
struct NineSlice {
    std::string texturePath;
    float borderLeft = 0.0f;
    float borderRight = 0.0f;
    float borderTop = 0.0f;
    float borderBottom = 0.0f;
};

/// The colours (red, green, blue in 0 to 1) and sizes a canvas uses where an element sets none.
/// The defaults are the theme named "Dark".
struct UITheme {
    std::string name = "Dark";
    Math::Vector3 primary{0.26f, 0.59f, 0.98f};
    Math::Vector3 secondary{0.45f, 0.45f, 0.5f};
    Math::Vector3 background{0.08f, 0.08f, 0.1f};
    Math::Vector3 surface{0.14f, 0.14f, 0.17f};
    Math::Vector3 error{0.9f, 0.25f, 0.25f};
    Math::Vector3 textPrimary{0.95f, 0.95f, 0.97f};
    Math::Vector3 textSecondary{0.6f, 0.6f, 0.65f};
    Math::Vector3 textDisabled{0.35f, 0.35f, 0.4f};
    Math::Vector3 buttonDefault{0.26f, 0.59f, 0.98f};
    Math::Vector3 buttonHovered{0.36f, 0.69f, 1.0f};
    Math::Vector3 buttonPressed{0.16f, 0.49f, 0.88f};
    Math::Vector3 buttonDisabled{0.25f, 0.25f, 0.3f};
    Math::Vector3 inputBg{0.1f, 0.1f, 0.13f};
    Math::Vector3 inputBorder{0.3f, 0.3f, 0.35f};
    Math::Vector3 inputFocused{0.26f, 0.59f, 0.98f};
    Math::Vector3 sliderTrack{0.2f, 0.2f, 0.25f};
    Math::Vector3 sliderFill{0.26f, 0.59f, 0.98f};
    Math::Vector3 sliderThumb{0.9f, 0.9f, 0.95f};
    Math::Vector3 checkboxBg{0.15f, 0.15f, 0.2f};
    Math::Vector3 checkboxChecked{0.26f, 0.59f, 0.98f};
    Math::Vector3 toggleOffBg{0.3f, 0.3f, 0.35f};
    Math::Vector3 toggleOnBg{0.26f, 0.59f, 0.98f};
    Math::Vector3 toggleKnob{0.95f, 0.95f, 0.97f};
    float borderRadius = 4.0f;
    float borderWidth = 1.0f;
    float fontSizeBody = 16.0f;
    float fontSizeHeading = 24.0f;
    float fontSizeSmall = 12.0f;
    float spacing = 8.0f;
    float bgAlpha = 0.92f;
    float focusBorderWidth = 2.5f;
    NineSlice panelNineSlice;
    NineSlice buttonNineSlice;
};

/// Element kinds; the names are shown for an element the canvas cannot draw.
enum class UIElementType : uint8_t {
    Panel = 0,
    Button,
    Label,
    Image,
    ProgressBar,
    Slider,
    Checkbox,
    Toggle,
    Dropdown,
    TextInput,
    RadioGroup,
    ScrollArea,
    Grid,
    TabGroup,
    Tooltip,
    Modal,
    ListView,
};

/// One element of a canvas. Elements refer to each other by id. A style value below 0 (for colours, a
/// red below 0) means the canvas's theme supplies it, so a default element is styled by the theme alone.
struct UIElement {
    int32_t id = 0; ///< unique in its canvas
    std::string name;
    UIElementType type = UIElementType::Panel;
    bool visible = true;
    bool enabled = true;
    bool focusable = true;
    int32_t tabOrder = 0;                ///< 0 or less comes after all positive values
    Math::Vector2 anchorMin{0.5f, 0.5f}; ///< fractions of the parent's size
    Math::Vector2 anchorMax{0.5f, 0.5f};
    Math::Vector2 pivot{0.5f, 0.5f};
    float offsetLeft = 0.0f; ///< edge offsets from the anchors, design pixels
    float offsetRight = 0.0f;
    float offsetTop = 0.0f;
    float offsetBottom = 0.0f;
    Math::Vector3 bgColor{-1.0f, -1.0f, -1.0f};
    Math::Vector3 textColor{-1.0f, -1.0f, -1.0f};
    Math::Vector3 borderColor{-1.0f, -1.0f, -1.0f};
    float bgAlpha = -1.0f;
    float borderRadius = -1.0f;
    float borderWidth = -1.0f;
    float fontSize = -1.0f; ///< below 0: the theme's fontSizeBody
    Math::Vector3 focusColor{-1.0f, -1.0f, -1.0f};
    NineSlice nineSlice;
    std::string text;
    uint8_t textAlignH = 1; ///< 0 left, 1 centre, 2 right
    uint8_t textAlignV = 1; ///< 0 top, 1 middle, 2 bottom
    std::string imagePath;
    Math::Vector3 imageTint{1.0f, 1.0f, 1.0f};
    float imageAlpha = 1.0f;
    float progressValue = 0.5f; ///< 0 to 1
    Math::Vector3 progressFillColor{-1.0f, -1.0f, -1.0f};
    float sliderValue = 0.5f;
    float sliderMin = 0.0f;
    float sliderMax = 1.0f;
    bool checked = false;
    std::vector<std::string> options;
    int32_t selectedOption = 0;
    bool isDropdownOpen = false;
    std::string inputText;
    std::string placeholder;
    int32_t cursorIndex = 0;
    int32_t selectionAnchor = -1; ///< other end of the text selection; -1 none
    float scrollOffset = 0.0f;    ///< never below 0
    int32_t gridColumns = 2;
    int32_t activeTabIndex = 0;
    float tooltipDelay = 0.5f; ///< seconds of hovering
    std::string tooltipText;
    int32_t listSelectedIndex = -1; ///< -1 none
    std::string accessibleLabel;    ///< announced by the screen-reader support
    std::string onClickEvent;
    std::string onValueChangedEvent;
    std::string onSubmitEvent;
    int32_t parentId = 0; ///< 0: a top-level element
    std::vector<int32_t> childIds;
    Math::Vector4 layoutRect; ///< x, y, width, height on screen from the last layout
    bool isHovered = false;
    bool isPressed = false;
    bool held = false; ///< a slider's thumb is held by the pointer
};

/// A retained user-interface canvas: a design resolution, a theme and a flat list of elements.
struct UICanvasComponent {
    std::string canvasName = "Canvas";
    bool visible = true;
    int32_t sortOrder = 0;       ///< canvases draw in ascending order
    float designWidth = 1920.0f; ///< 0 or less: not laid out
    float designHeight = 1080.0f;
    uint8_t scaleMode = 0; ///< 1 keeps design size; 0 and 2 fit the screen
    UITheme theme;
    std::vector<UIElement> elements; ///< parents and children alike
    uint32_t nextElementId = 1;
    int32_t focusedElementId = 0; ///< 0 none

    /// The first element with this id, or null; valid until the element list changes.
    UIElement* FindElement(int32_t elementId)
    {
        for (UIElement& element : elements) {
            if (element.id == elementId) {
                return &element;
            }
        }
        return nullptr;
    }
    /// Appends an element of the type's default half sizes around the centre, listed among its parent's
    /// children when that parent exists, and returns its id.
    int32_t AddElement(UIElementType type, const std::string& elementName, int32_t parentElementId);
};

inline int32_t UICanvasComponent::AddElement(UIElementType type, const std::string& elementName,
                                             int32_t parentElementId)
{
    // Half width and half height per type, as negative offsets on both sides.
    static constexpr float kHalfSizes[17][2] = {
        {100, 60}, {80, 20},  {100, 12}, {100, 60}, {100, 10}, {100, 10}, {12, 12},  {12, 12},  {100, 60},
        {100, 60}, {100, 60}, {100, 60}, {100, 60}, {100, 60}, {100, 60}, {100, 60}, {100, 60},
    };
    UIElement element;
    element.id = static_cast<int32_t>(nextElementId);
    nextElementId += 1;
    element.name = elementName;
    element.type = type;
    element.parentId = parentElementId;
    const auto index = static_cast<size_t>(type);
    const float halfWidth = index < 17 ? kHalfSizes[index][0] : 100.0f;
    const float halfHeight = index < 17 ? kHalfSizes[index][1] : 60.0f;
    element.offsetLeft = element.offsetRight = -halfWidth;
    element.offsetTop = element.offsetBottom = -halfHeight;
    if (parentElementId != 0) {
        if (UIElement* parent = FindElement(parentElementId)) {
            parent->childIds.push_back(element.id);
        }
    }
    elements.push_back(std::move(element));
    return elements.back().id;
}

} // namespace Orvek::GUI

namespace Orvek::ECS {

enum class HUDWidgetType : uint8_t { HealthBar = 0, ResourceBar = 1, Text = 2, Crosshair = 4 };

/// One bar, text or crosshair drawn over the game; positions and sizes are fractions of the screen.
struct HUDWidgetComponent {
    uint8_t type = static_cast<uint8_t>(HUDWidgetType::HealthBar);
    bool visible = true;
    bool screenSpace = true;
    float anchorX = 0.05f; ///< left edge
    float anchorY = 0.05f; ///< top edge
    float width = 0.2f;
    float height = 0.03f;
    Vector3 fillColor{0.2f, 0.8f, 0.2f};
    Vector3 bgColor{0.2f, 0.2f, 0.2f};
    Vector3 textColor{1.0f, 1.0f, 1.0f};
    float fontSize = 16.0f;
    std::string text;      ///< of a text widget; a bar's label when not empty
    Entity sourceEntity{}; ///< whose health or resource a bar shows; 0 the widget's own entity
    std::string bindField;
    float currentValue = 1.0f; ///< bar value when the source lacks the component
    float maxValue = 1.0f;     ///< below 0.001 counts as 0.001
    Vector3 worldOffset{0.0f, 2.0f, 0.0f};
    float maxRenderDistance = 50.0f;
};

} // namespace Orvek::ECS
