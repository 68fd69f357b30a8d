#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ECS/Entity.h"
#include "Math/MathTypes.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::GUI {

struct UICanvasComponent;
struct UIElement;
struct UITheme;
struct NineSlice;

/// What an element reports to the handlers of its event name.
struct UIEvent {
    int32_t elementId = 0;
    uint64_t reserved = 0; ///< always 0 as sent by the canvas system
    std::string eventName;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    bool boolValue = false;
    std::string stringValue;
};

struct UIEventHandler {
    int32_t handlerId = 0;
    std::string eventName;
    std::function<void(const UIEvent&)> callback;
};

/// Lays out, runs input for and draws the World's UI canvases on the GUI's foreground draw list, in ascending
/// sort order. The drag, dwell, tooltip, scan and open drop-down state is the system's, shared by every canvas
/// of the frame. Main thread only, inside a GUI frame.
class UICanvasSystem {
public:
    /// A GUI texture for an image path with its size in pixels; null for none.
    using TextureResolver = std::function<ImTextureID(const std::string& path, int& width, int& height)>;

    /// Containers deeper than this (a container listing itself, or two naming each other) are not drawn.
    static constexpr int kMaxDrawDepth = 32;

    /// The frame's pass over every visible canvas; dt drives the caret, tooltip delay, scanning and key repeat.
    void Render(ECS::World* world, float width, float height, float dt);

    void LayoutCanvas(UICanvasComponent& canvas, float width, float height);
    static void LayoutElement(UIElement& element, const Math::Vector4& parentRect, float scale);
    /// Focusable, visible, enabled elements of the focusable kinds: positive tab orders ascending, then the rest
    /// in list order.
    static std::vector<UIElement*> CollectFocusable(UICanvasComponent& canvas);

    void HandlePointerInput(UICanvasComponent& canvas);
    void HandleNavigation(UICanvasComponent& canvas, float dt);
    void ActivateFocused(UICanvasComponent& canvas);
    void StepSlider(UIElement& element, int direction);

    void DrawCanvas(UICanvasComponent& canvas);

    int32_t AddEventHandler(const std::string& eventName, std::function<void(const UIEvent&)> callback);
    void RemoveEventHandler(int32_t handlerId);
    void DispatchEvent(const UIEvent& event);
    /// Moves the canvas's focus to the element and speaks what it is; nothing when it already has the focus.
    void BuildAnnouncement(UICanvasComponent& canvas, int32_t elementId);
    static std::string AnnouncementText(UICanvasComponent& canvas, const UIElement& element);
    static std::string ScanText(const UIElement& element);

    TextureResolver textureResolver;
    std::function<void(const std::string&)> announce;

    // Copied from the accessibility settings at the end of the splash screen.
    float uiScale = 1.0f;
    bool reducedMotion = false;
    bool switchScanEnabled = false;
    float scanInterval = 1.5f;
    bool dwellEnabled = false;
    float dwellTime = 1.0f;
    bool stickyDrag = false;

    // Run-time interaction state, shared by the canvases.
    float scanTimer = 0.0f;
    int scanIndex = -1;
    float scanPulsePhase = 0.0f;
    float dwellTimer = 0.0f;
    int32_t dwellElementId = 0;
    bool dragging = false;
    int32_t dragElementId = 0;
    float navRepeatTimer = 0.0f;
    int32_t openDropdownId = 0;
    float caretTimer = 0.0f;
    bool caretVisible = true;
    int32_t tooltipElementId = 0;
    float tooltipTimer = 0.0f;
    Math::Vector2 tooltipAnchor{0.0f, 0.0f};

private:
    UIElement* Find(UICanvasComponent& canvas, int32_t elementId);
    void IndexCanvas(UICanvasComponent& canvas);
    void Fire(const UIElement& element, const std::string& eventName, float floatValue, int32_t intValue,
              bool boolValue, const std::string& stringValue);
    void SetSliderFromPointer(UIElement& element, float pointerX);
    void ToggleDropdown(UICanvasComponent& canvas, UIElement& element);
    void HandleTextEditing(UIElement& element);

    void DrawElement(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                     int depth);
    void DrawElementBody(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                         int depth);
    void DrawChildren(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                      int depth);
    void DrawPanel(const UIElement& element, const UITheme& theme);
    void DrawButton(const UIElement& element, const UITheme& theme, bool focused);
    void DrawImage(const UIElement& element);
    void DrawProgressBar(const UIElement& element, const UITheme& theme);
    void DrawSlider(const UIElement& element, const UITheme& theme);
    void DrawCheckbox(const UIElement& element, const UITheme& theme);
    void DrawToggle(const UIElement& element, const UITheme& theme);
    void DrawDropdown(const UIElement& element, const UITheme& theme, bool focused);
    void DrawTextInput(const UIElement& element, const UITheme& theme, bool focused);
    void DrawRadioGroup(const UIElement& element, const UITheme& theme);
    void DrawScrollArea(const UIElement& element, const UITheme& theme, UICanvasComponent& canvas, int depth);
    void DrawGrid(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                  int depth);
    void DrawTabGroup(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                      int depth);
    void DrawModal(const UIElement& element, const UITheme& theme, int32_t focusedId, UICanvasComponent& canvas,
                   int depth);
    void DrawListView(const UIElement& element, const UITheme& theme, UICanvasComponent& canvas, bool focused);
    void DrawUnknownElement(const UIElement& element, const UITheme& theme);
    void DrawTooltip(const UIElement& element, const UITheme& theme);
    void DrawScanHighlight(const UIElement& element, const UITheme& theme);
    void DrawNineQuads(const NineSlice& slice, const Math::Vector4& rect, ImU32 tint, bool& drawn);
    float FontSize(const UIElement& element, float themeSize) const;

    std::vector<std::pair<ECS::Entity, int32_t>> m_CanvasOrder;
    // Id to list index, first match winning, rebuilt once per canvas per frame.
    std::unordered_map<int32_t, size_t> m_Index;
    const UICanvasComponent* m_IndexedCanvas = nullptr;
    size_t m_IndexedSize = 0;
    std::vector<UIEventHandler> m_Handlers;
    int32_t m_NextHandlerId = 1;
    ECS::Entity m_CurrentCanvas{};
    std::unordered_set<uint64_t> m_DepthWarned; // canvases already warned about, one WARN each
    std::vector<int32_t> m_DrawPath;            // ids being drawn, outermost first
};

} // namespace Orvek::GUI
