// The canvas drawers: one per element type, with the focus ring, scan highlight, dwell ring, open drop-down
// list and tooltip on top.

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ECS/Components/UIComponents.h"
#include "GUI/GuiColour.h"
#include "GUI/UICanvasSystem.h"
#include "Logging/Logger.h"

namespace Orvek::GUI {

namespace {

ImDrawList* List() { return ImGui::GetForegroundDrawList(); }

ImU32 CanvasColour(const Math::Vector3& rgb, float alpha) { return PackColour(rgb.x, rgb.y, rgb.z, alpha); }

Math::Vector3 Raised(const Math::Vector3& rgb, float by) { return {rgb.x + by, rgb.y + by, rgb.z + by}; }

// A negative x marks the whole colour as unset and takes the theme's; y and z are not looked at.
// The result refers to one of the two arguments, so both must outlive its use.
const Math::Vector3& Resolve(const Math::Vector3& own, const Math::Vector3& theme)
{
    return own.x >= 0.0f ? own : theme;
}

// Zero counts as a set value: a borderWidth of 0 turns the border off, while -1 takes the theme's
// width.
float Resolve(float own, float theme) { return own >= 0.0f ? own : theme; }

// Rects hold x, y, width and height, so r.z and r.w are sizes, not a corner: {10, 20, 100, 30}
// runs from (10, 20) to (110, 50).
ImVec2 Min(const Math::Vector4& r) { return {r.x, r.y}; }
ImVec2 Max(const Math::Vector4& r) { return {r.x + r.z, r.y + r.w}; }

bool IsSet(const NineSlice& slice)
{
    return !slice.texturePath.empty() &&
           (slice.borderLeft > 0.0f || slice.borderRight > 0.0f || slice.borderTop > 0.0f || slice.borderBottom > 0.0f);
}

// The names are indexed by the enumerator's value, so a new or moved UIElementType needs the same
// change here. A value past the table gives "Unknown" instead of reading beyond it.
const char* TypeName(UIElementType type)
{
    static constexpr const char* kNames[] = {
        "Panel",     "Button",     "Label",      "Image", "ProgressBar", "Slider",  "Checkbox", "Toggle",  "Dropdown",
        "TextInput", "RadioGroup", "ScrollArea", "Grid",  "TabGroup",    "Tooltip", "Modal",    "ListView"};
    const auto index = static_cast<size_t>(type);
    return index < std::size(kNames) ? kNames[index] : "Unknown";
}

// The types whose drawers draw their own children. DrawCanvas stops its walk at them, so a type
// that starts to draw its children has to be added here or they appear twice.
bool IsContainer(UIElementType type)
{
    return type == UIElementType::ScrollArea || type == UIElementType::Grid || type == UIElementType::TabGroup ||
           type == UIElementType::Modal;
}

ImVec2 MeasureCanvasText(const std::string& text, float size, float wrap = 0.0f)
{
    return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
}

void Text(ImVec2 at, ImU32 colour, const std::string& text, float size, float wrap = 0.0f)
{
    List()->AddText(ImGui::GetFont(), size, at, colour, text.c_str(), text.c_str() + text.size(), wrap);
}

// Places unwrapped text in the rect, with a margin of 4 at the sides and 2 at top and bottom. For
// text 50 wide in a rect at x 100 of width 200, alignH 0, 1 and 2 give x 104, 175 and 246; other
// values leave the rect's own corner. Nothing is clipped here, so text wider than the rect runs
// out of it.
void AlignedText(const Math::Vector4& rect, const std::string& text, ImU32 colour, uint8_t alignH, uint8_t alignV,
                 float size)
{
    if (text.empty()) {
        return;
    }
    const ImVec2 measured = MeasureCanvasText(text, size);
    float x = rect.x;
    float y = rect.y;
    switch (alignH) {
    case 0: x = rect.x + 4.0f; break;
    case 1: x = rect.x + (rect.z - measured.x) / 2.0f; break;
    case 2: x = rect.x + rect.z - measured.x - 4.0f; break;
    default: break;
    }
    switch (alignV) {
    case 0: y = rect.y + 2.0f; break;
    case 1: y = rect.y + (rect.w - measured.y) / 2.0f; break;
    case 2: y = rect.y + rect.w - measured.y - 2.0f; break;
    default: break;
    }
    Text(ImVec2(x, y), colour, text, size);
}

void Outline(const Math::Vector4& rect, ImU32 colour, float rounding, float thickness)
{
    List()->AddRect(Min(rect), Max(rect), colour, rounding, 0, thickness);
}

Math::Vector4 Grown(const Math::Vector4& r, float by) { return {r.x - by, r.y - by, r.z + 2 * by, r.w + 2 * by}; }

} // namespace

// Paints one canvas from back to front: the root elements in storage order, each followed by up to
// two levels of children, then the open drop-down list, then the tooltip. The last two come after
// the loop so that no element covers them. Children are named by id and looked up with Find; an id
// that finds nothing is passed over.
void UICanvasSystem::DrawCanvas(UICanvasComponent& canvas)
{
    const UITheme& theme = canvas.theme;
    const int32_t focusedId = canvas.focusedElementId;
    for (size_t i = 0; i < canvas.elements.size(); ++i) {
        const UIElement& element = canvas.elements[i];
        if (element.parentId != 0 || !element.visible) {
            continue;
        }
        DrawElement(element, theme, focusedId, canvas, 0);
        // The container's drawer has already drawn its children, for a scroll area or grid as
        // shifted copies; going on here would draw them a second time at their layout position.
        if (IsContainer(element.type)) {
            continue;
        }
        for (const int32_t childId : element.childIds) {
            const UIElement* child = Find(canvas, childId);
            if (child == nullptr || !child->visible) {
                continue;
            }
            DrawElement(*child, theme, focusedId, canvas, 1);
            if (IsContainer(child->type)) {
                continue;
            }
            // The last level walked by hand: what lies below a grandchild is drawn just when the
            // grandchild is a container and does it itself.
            for (const int32_t grandchildId : child->childIds) {
                if (const UIElement* grandchild = Find(canvas, grandchildId);
                    grandchild != nullptr && grandchild->visible) {
                    DrawElement(*grandchild, theme, focusedId, canvas, 2);
                }
            }
        }
    }

    if (openDropdownId != 0) {
        const UIElement* dropdown = Find(canvas, openDropdownId);
        if (dropdown != nullptr && dropdown->visible && dropdown->isDropdownOpen) {
            const Math::Vector4& rect = dropdown->layoutRect;
            const float rowSize = std::max(1.0f, FontSize(*dropdown, theme.fontSizeBody));
            const float rowHeight = rowSize + 8.0f;
            const float listTop = rect.y + rect.w + 2.0f;
            const float count = static_cast<float>(dropdown->options.size());
            // At most eight rows are shown. With a rowSize of 15 a row takes 23, so 12 options are
            // cut from 276 to 184, and the loop below stops at the ninth row, which would end at
            // 207.
            const float listHeight = std::min(8.0f * rowHeight, count * rowHeight);
            const float r = Resolve(dropdown->borderRadius, theme.borderRadius);
            List()->AddRectFilled(ImVec2(rect.x, listTop), ImVec2(rect.x + rect.z, listTop + listHeight),
                                  CanvasColour(theme.surface, 0.98f), r);
            List()->AddRect(ImVec2(rect.x, listTop), ImVec2(rect.x + rect.z, listTop + listHeight),
                            CanvasColour(Resolve(dropdown->borderColor, theme.inputBorder), 0.8f), r, 0, 1.0f);
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            for (size_t j = 0; j < dropdown->options.size(); ++j) {
                const float rowTop = listTop + static_cast<float>(j) * rowHeight;
                if (rowTop + rowHeight > listTop + listHeight) {
                    break;
                }
                const Math::Vector4 row(rect.x, rowTop, rect.z, rowHeight);
                if (static_cast<int32_t>(j) == dropdown->selectedOption) {
                    List()->AddRectFilled(Min(row), Max(row), CanvasColour(theme.primary, 0.3f));
                } else if (mouse.x >= row.x && mouse.x <= row.x + row.z && mouse.y >= row.y &&
                           mouse.y <= row.y + row.w) {
                    List()->AddRectFilled(Min(row), Max(row), CanvasColour(theme.primary, 0.15f));
                }
                AlignedText(Math::Vector4(rect.x + 8.0f, rowTop, rect.z - 16.0f, rowHeight), dropdown->options[j],
                            CanvasColour(Resolve(dropdown->textColor, theme.textPrimary), 1.0f), 0, 1, rowSize);
            }
        }
    }

    if (tooltipElementId != 0) {
        const UIElement* hovered = Find(canvas, tooltipElementId);
        if (hovered != nullptr && !hovered->tooltipText.empty() && tooltipTimer >= hovered->tooltipDelay) {
            DrawTooltip(*hovered, theme);
        }
    }
}

// Draws the visible children and, after each, its visible children, so that a child lies over its
// parent and a later sibling over an earlier one. The caller's element is still on m_DrawPath
// meanwhile, which stops a child that names it again.
void UICanvasSystem::DrawChildren(const UIElement& element, const UITheme& theme, int32_t focusedId,
                                  UICanvasComponent& canvas, int depth)
{
    for (const int32_t childId : element.childIds) {
        const UIElement* child = Find(canvas, childId);
        if (child == nullptr || !child->visible) {
            continue;
        }
        DrawElement(*child, theme, focusedId, canvas, depth + 1);
        for (const int32_t grandchildId : child->childIds) {
            if (const UIElement* grandchild = Find(canvas, grandchildId);
                grandchild != nullptr && grandchild->visible) {
                DrawElement(*grandchild, theme, focusedId, canvas, depth + 2);
            }
        }
    }
}

// The one way into DrawElementBody, for DrawCanvas and the container drawers alike. It keeps
// m_DrawPath as the stack of ids being drawn right now. The check compares ids and not addresses
// because scroll areas and grids pass shifted copies of their children.
void UICanvasSystem::DrawElement(const UIElement& element, const UITheme& theme, int32_t focusedId,
                                 UICanvasComponent& canvas, int depth)
{
    // Containers draw their children, so a container listing itself or two naming each other would recurse
    // without end; a modal or tab group also draws its grandchildren, so a cycle grows exponentially before any
    // depth limit. An element already on the drawing path is a cycle and is not drawn again.
    const bool cycle = std::find(m_DrawPath.begin(), m_DrawPath.end(), element.id) != m_DrawPath.end();
    if (depth > kMaxDrawDepth || cycle) {
        // The insert succeeds just the first time, so a canvas that stays in the set does not log
        // this again in every frame.
        if (m_DepthWarned.insert(m_CurrentCanvas).second) {
            ORVEK_LOG_WARN(EDITOR,
                           "UI canvas '%s': element %d holds itself among its children or lies deeper than %d "
                           "levels; not drawn there",
                           canvas.canvasName.c_str(), static_cast<int>(element.id), kMaxDrawDepth);
        }
        return;
    }
    // The id has to be on the path before the body runs, as the body draws the children that may
    // name it, and off again afterwards, or the element's next use would be taken for a cycle.
    m_DrawPath.push_back(element.id);
    DrawElementBody(element, theme, focusedId, canvas, depth);
    m_DrawPath.pop_back();
}

// Hands the element to its type's drawer, then puts the focus mark and the dwell ring over it. A
// container's children are drawn inside the switch, so these marks lie over them too.
void UICanvasSystem::DrawElementBody(const UIElement& element, const UITheme& theme, int32_t focusedId,
                                     UICanvasComponent& canvas, int depth)
{
    // An id of 0 means no focus, so an element whose own id is 0 does not show the mark.
    const bool focused = focusedId != 0 && focusedId == element.id;
    switch (element.type) {
    case UIElementType::Panel: DrawPanel(element, theme); break;
    case UIElementType::Button: DrawButton(element, theme, focused); break;
    case UIElementType::Label:
        AlignedText(element.layoutRect, element.text, CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f),
                    element.textAlignH, element.textAlignV, FontSize(element, theme.fontSizeBody));
        break;
    case UIElementType::Image: DrawImage(element); break;
    case UIElementType::ProgressBar: DrawProgressBar(element, theme); break;
    case UIElementType::Slider: DrawSlider(element, theme); break;
    case UIElementType::Checkbox: DrawCheckbox(element, theme); break;
    case UIElementType::Toggle: DrawToggle(element, theme); break;
    case UIElementType::Dropdown: DrawDropdown(element, theme, focused); break;
    case UIElementType::TextInput: DrawTextInput(element, theme, focused); break;
    case UIElementType::RadioGroup: DrawRadioGroup(element, theme); break;
    case UIElementType::ScrollArea: DrawScrollArea(element, theme, canvas, depth); break;
    case UIElementType::Grid: DrawGrid(element, theme, focusedId, canvas, depth); break;
    case UIElementType::TabGroup: DrawTabGroup(element, theme, focusedId, canvas, depth); break;
    // Draws nothing in place: the tooltip box comes from an element's tooltipText, at the end of
    // DrawCanvas.
    case UIElementType::Tooltip: break;
    case UIElementType::Modal: DrawModal(element, theme, focusedId, canvas, depth); break;
    case UIElementType::ListView: DrawListView(element, theme, canvas, focused); break;
    default: DrawUnknownElement(element, theme); break;
    }

    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    if (focused) {
        if (switchScanEnabled) {
            DrawScanHighlight(element, theme);
        } else {
            const float w = theme.focusBorderWidth;
            Outline(Grown(rect, w), CanvasColour(Resolve(element.focusColor, theme.inputFocused), 0.85f), r + 2.0f, w);
        }
    }
    if (dwellEnabled && dwellElementId == element.id && dwellTimer > 0.0f) {
        // The share of the dwell that has passed; a dwellTime of 0 counts as complete instead of
        // dividing by zero. Past 1 the ring is no longer drawn.
        const float p = dwellTime > 0.0f ? dwellTimer / dwellTime : 1.0f;
        if (p <= 1.0f) {
            const ImVec2 centre(rect.x + rect.z - 8.0f, rect.y + 8.0f);
            List()->AddCircleFilled(centre, 8.0f, IM_COL32(0, 0, 0, 150), 16);
            // The arc is made of short chords, more of them as it grows. At p 0.25 there are 1 + 5
            // = 6 chords over a sweep of 1.57; from -1.57, straight up, they run clockwise, as y
            // grows downwards, to the right-hand side.
            const int n = 1 + static_cast<int>(std::floor(20.0f * p));
            const float sweep = p * 6.2832f;
            for (int i = 0; i < n; ++i) {
                const float a0 = -1.5708f + (static_cast<float>(i) / n) * sweep;
                const float a1 = -1.5708f + std::min(sweep, (static_cast<float>(i + 1) / n) * sweep);
                List()->AddLine(ImVec2(centre.x + 8.0f * std::cos(a0), centre.y + 8.0f * std::sin(a0)),
                                ImVec2(centre.x + 8.0f * std::cos(a1), centre.y + 8.0f * std::sin(a1)),
                                IM_COL32(50, 200, 255, 240), 2.5f);
            }
        }
    }
}

// Draws the texture as nine quads: the corners keep their border size, the edges stretch one way
// and the middle both. drawn tells the caller whether the texture takes the place of its plain
// fill; it stays false when the slice is not set, there is no resolver or the resolver gives no
// texture.
void UICanvasSystem::DrawNineQuads(const NineSlice& slice, const Math::Vector4& rect, ImU32 tint, bool& drawn)
{
    drawn = false;
    if (!IsSet(slice) || !textureResolver) {
        return;
    }
    int tw = 0;
    int th = 0;
    const ImTextureID texture = textureResolver(slice.texturePath, tw, th);
    if (texture == ImTextureID{}) {
        return;
    }
    // Set before the size check: a texture that resolves without a size still counts as drawn, so
    // neither the quads nor the caller's fill appear, and the divisions below do not meet a zero.
    drawn = true;
    if (tw <= 0 || th <= 0) {
        return;
    }
    const float l = slice.borderLeft;
    const float rr = slice.borderRight;
    const float t = slice.borderTop;
    const float b = slice.borderBottom;
    // The four cut lines per axis, in pixels for the rect and in 0..1 for the texture. Borders of
    // 16 on a rect at x 100 of width 200 cut at 100, 116, 284 and 300; on a texture 64 wide they
    // are u 0, 0.25, 0.75 and 1.
    const float xs[4] = {rect.x, rect.x + l, rect.x + rect.z - rr, rect.x + rect.z};
    const float ys[4] = {rect.y, rect.y + t, rect.y + rect.w - b, rect.y + rect.w};
    const float us[4] = {0.0f, l / static_cast<float>(tw), 1.0f - rr / static_cast<float>(tw), 1.0f};
    const float vs[4] = {0.0f, t / static_cast<float>(th), 1.0f - b / static_cast<float>(th), 1.0f};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            List()->AddImage(ImTextureRef(texture), ImVec2(xs[column], ys[row]), ImVec2(xs[column + 1], ys[row + 1]),
                             ImVec2(us[column], vs[row]), ImVec2(us[column + 1], vs[row + 1]), tint);
        }
    }
}

namespace {
// The element's own slice comes first, then the theme's for panels and buttons. The theme's may
// itself be unset, which DrawNineQuads checks again. kNone is static because a reference to it is
// returned.
const NineSlice& ResolveNineSliceOf(const UIElement& element, const UITheme& theme)
{
    static const NineSlice kNone;
    if (IsSet(element.nineSlice)) {
        return element.nineSlice;
    }
    if (element.type == UIElementType::Panel) {
        return theme.panelNineSlice;
    }
    if (element.type == UIElementType::Button) {
        return theme.buttonNineSlice;
    }
    return kNone;
}
} // namespace

void UICanvasSystem::DrawPanel(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float a = Resolve(element.bgAlpha, theme.bgAlpha);
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    const ImU32 border = CanvasColour(Resolve(element.borderColor, theme.inputBorder), a);
    bool drawn = false;
    DrawNineQuads(ResolveNineSliceOf(element, theme), rect, IM_COL32(255, 255, 255, ColourChannel(a)), drawn);
    if (!drawn) {
        List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(Resolve(element.bgColor, theme.surface), a), r);
    }
    if (bw > 0.0f) {
        Outline(rect, border, r, bw);
    }
}

// One order of states holds for the texture and the plain fill: disabled, pressed, hovered or
// focused, then normal. The element's bgColor shows in the normal state alone; the other states
// take the theme's colours.
void UICanvasSystem::DrawButton(const UIElement& element, const UITheme& theme, bool focused)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    const bool pressed = element.isPressed;
    const bool lit = element.isHovered || focused;
    // The texture is a single image, so the states differ by how far this tint darkens it: pressed
    // to 180/255, about 0.71 of its brightness, hovered or focused to about 0.90.
    const ImU32 tint = !element.enabled ? IM_COL32(128, 128, 128, 255)
                       : pressed        ? IM_COL32(180, 180, 180, 255)
                       : lit            ? IM_COL32(230, 230, 230, 255)
                                        : IM_COL32(255, 255, 255, 255);
    bool drawn = false;
    DrawNineQuads(ResolveNineSliceOf(element, theme), rect, tint, drawn);
    if (!drawn) {
        const Math::Vector3& fill = !element.enabled ? theme.buttonDisabled
                                    : pressed        ? theme.buttonPressed
                                    : lit            ? theme.buttonHovered
                                                     : Resolve(element.bgColor, theme.buttonDefault);
        List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(fill, 1.0f), r);
    }
    if (bw > 0.0f) {
        Outline(rect, CanvasColour(Resolve(element.borderColor, theme.primary), 0.5f), r, bw);
    }
    // A text colour of the element's own also holds while disabled; just the theme's default
    // differs between the two states.
    const Math::Vector3& text = element.enabled ? Resolve(element.textColor, theme.textPrimary)
                                                : Resolve(element.textColor, theme.textDisabled);
    AlignedText(rect, element.text, CanvasColour(text, 1.0f), element.textAlignH, element.textAlignV,
                FontSize(element, theme.fontSizeBody));
}

// Shows the texture stretched over the rect, or a dim box in its place when there is no path, no
// resolver or no texture. With a path the box also names it, so an image that did not load can be
// told from one that was not set.
void UICanvasSystem::DrawImage(const UIElement& element)
{
    const Math::Vector4& rect = element.layoutRect;
    int tw = 0;
    int th = 0;
    const ImTextureID texture =
        !element.imagePath.empty() && textureResolver ? textureResolver(element.imagePath, tw, th) : ImTextureID{};
    if (texture != ImTextureID{}) {
        List()->AddImage(ImTextureRef(texture), Min(rect), Max(rect), ImVec2(0, 0), ImVec2(1, 1),
                         CanvasColour(element.imageTint, element.imageAlpha));
        return;
    }
    const Math::Vector3 dim{0.3f * element.imageTint.x, 0.3f * element.imageTint.y, 0.3f * element.imageTint.z};
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(dim, element.imageAlpha * 0.5f));
    if (!element.imagePath.empty()) {
        AlignedText(rect, "[" + element.imagePath + "]", PackColour(0.7f, 0.7f, 0.7f, element.imageAlpha), 1, 1, 12.0f);
    }
}

void UICanvasSystem::DrawProgressBar(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(Resolve(element.bgColor, theme.sliderTrack), 1.0f), r);
    // std::clamp would let a NaN through, so a value that is not finite becomes 0 first. A value
    // of 0.25 on a bar 200 wide fills 50 pixels.
    const float v = std::isfinite(element.progressValue) ? std::clamp(element.progressValue, 0.0f, 1.0f) : 0.0f;
    if (v > 0.001f) {
        List()->AddRectFilled(Min(rect), ImVec2(rect.x + v * rect.z, rect.y + rect.w),
                              CanvasColour(Resolve(element.progressFillColor, theme.sliderFill), 1.0f), r);
    }
    if (bw > 0.0f) {
        Outline(rect, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.5f), r, bw);
    }
}

// The track takes 30% of the height, at least 4 pixels, and the thumb's centre lies on the end of
// the filled part. For a height of 30 the track is 9 thick and starts 10.5 down, and the thumb's
// radius is 12.
void UICanvasSystem::DrawSlider(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float t = std::max(4.0f, 0.3f * rect.w);
    const float top = rect.y + (rect.w - t) / 2.0f;
    List()->AddRectFilled(ImVec2(rect.x, top), ImVec2(rect.x + rect.z, top + t),
                          CanvasColour(Resolve(element.bgColor, theme.sliderTrack), 1.0f), r);
    const float range = element.sliderMax - element.sliderMin;
    // The value's place in the range: 15 between 10 and 30 gives 0.25. An empty or reversed range
    // puts the thumb at the left end instead of dividing by zero, and the next line does the same
    // for a result that is not finite.
    float f = range > 0.0f ? (element.sliderValue - element.sliderMin) / range : 0.0f;
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    List()->AddRectFilled(ImVec2(rect.x, top), ImVec2(rect.x + f * rect.z, top + t),
                          CanvasColour(theme.sliderFill, 1.0f), r);
    const bool grabbed = element.held || element.isPressed;
    List()->AddCircleFilled(ImVec2(rect.x + f * rect.z, rect.y + rect.w / 2.0f), 0.4f * rect.w,
                            CanvasColour(grabbed ? theme.primary : theme.sliderThumb, 1.0f));
}

// The square takes the shorter side of the rect and sits at its left; the label gets the rest
// after a gap of 6. A rect of 200 by 24 gives a box of 24 and a label that starts at 30 and is 170
// wide.
void UICanvasSystem::DrawCheckbox(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float s = std::min(rect.z, rect.w);
    const Math::Vector4 box(rect.x, rect.y + (rect.w - s) / 2.0f, s, s);
    const Math::Vector3 fill = element.checked     ? theme.checkboxChecked
                               : element.isHovered ? Raised(theme.checkboxBg, 0.05f)
                                                   : theme.checkboxBg;
    List()->AddRectFilled(Min(box), Max(box), CanvasColour(fill, 1.0f), r);
    Outline(box, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.8f), r,
            Resolve(element.borderWidth, theme.borderWidth));
    if (element.checked) {
        // The tick's three corners are fractions of the side, so it scales with the box: for a
        // side of 20 they are (5, 10), (8, 14) and (13, 6).
        const ImVec2 a(box.x + 0.25f * s, box.y + 0.5f * s);
        const ImVec2 b(box.x + 0.4f * s, box.y + 0.7f * s);
        const ImVec2 c(box.x + 0.65f * s, box.y + 0.3f * s);
        List()->AddLine(a, b, CanvasColour(theme.textPrimary, 1.0f), 2.0f);
        List()->AddLine(b, c, CanvasColour(theme.textPrimary, 1.0f), 2.0f);
    }
    AlignedText(Math::Vector4(rect.x + s + 6.0f, rect.y, rect.z - s - 6.0f, rect.w), element.text,
                CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 0, 1,
                FontSize(element, theme.fontSizeBody));
}

// The pill is at most 24 high and 1.8 times as wide. At 24 the width is 43.2 and the knob's radius
// 10; its centre lies 13 from the left end when off and at 30.2, 13 from the right end, when on.
void UICanvasSystem::DrawToggle(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float t = std::min(24.0f, rect.w);
    const float top = rect.y + (rect.w - t) / 2.0f;
    List()->AddRectFilled(ImVec2(rect.x, top), ImVec2(rect.x + 1.8f * t, top + t),
                          CanvasColour(element.checked ? theme.toggleOnBg : theme.toggleOffBg, 1.0f), t / 2.0f);
    const float k = (t - 4.0f) / 2.0f;
    const float cx = element.checked ? rect.x + 1.8f * t - k - 3.0f : rect.x + k + 3.0f;
    List()->AddCircleFilled(ImVec2(cx, top + t / 2.0f), k, CanvasColour(theme.toggleKnob, 1.0f));
    AlignedText(Math::Vector4(rect.x + 1.8f * t + 6.0f, rect.y, rect.z - 1.8f * t - 6.0f, rect.w), element.text,
                CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 0, 1,
                FontSize(element, theme.fontSizeBody));
}

// Draws just the head; DrawCanvas draws the option list later, over the other elements. The head
// is lightened while hovered, focused or open.
void UICanvasSystem::DrawDropdown(const UIElement& element, const UITheme& theme, bool focused)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float size = FontSize(element, theme.fontSizeBody);
    const bool open = element.isDropdownOpen;
    Math::Vector3 fill = Resolve(element.bgColor, theme.inputBg);
    if (element.isHovered || focused || open) {
        fill = Raised(fill, 0.04f);
    }
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(fill, 1.0f), r);
    Outline(rect, CanvasColour(focused || open ? theme.inputFocused : theme.inputBorder, 0.8f), r,
            Resolve(element.borderWidth, theme.borderWidth));
    // Of the 32 taken from the width, 8 are the left margin and 24 are kept for the arrow, whose
    // centre is 16 from the right edge.
    const Math::Vector4 label(rect.x + 8.0f, rect.y, rect.z - 32.0f, rect.w);
    const Math::Vector3& secondary = Resolve(element.textColor, theme.textSecondary);
    // A negative index, or one left over from a longer list, falls through to the placeholder;
    // without one the head stays blank.
    if (element.selectedOption >= 0 && static_cast<size_t>(element.selectedOption) < element.options.size()) {
        AlignedText(label, element.options[static_cast<size_t>(element.selectedOption)],
                    CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 0, 1, size);
    } else if (!element.placeholder.empty()) {
        AlignedText(label, element.placeholder, CanvasColour(secondary, 0.6f), 0, 1, size);
    }
    const float m = 0.4f * size;
    const ImVec2 c(rect.x + rect.z - 16.0f, rect.y + rect.w / 2.0f);
    if (open) {
        List()->AddTriangleFilled(ImVec2(c.x - m, c.y + m / 2), ImVec2(c.x + m, c.y + m / 2), ImVec2(c.x, c.y - m / 2),
                                  CanvasColour(secondary, 0.8f));
    } else {
        List()->AddTriangleFilled(ImVec2(c.x - m, c.y - m / 2), ImVec2(c.x + m, c.y - m / 2), ImVec2(c.x, c.y + m / 2),
                                  CanvasColour(secondary, 0.8f));
    }
}

// Draws the box, then from back to front the selection, the text and the caret, which share one
// top and height. cursorIndex and selectionAnchor are byte offsets into inputText, and their x
// positions come from measuring the text before them.
void UICanvasSystem::DrawTextInput(const UIElement& element, const UITheme& theme, bool focused)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float size = FontSize(element, theme.fontSizeBody);
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(Resolve(element.bgColor, theme.inputBg), 1.0f), r);
    Outline(rect, focused ? CanvasColour(theme.inputFocused, 1.0f) : CanvasColour(theme.inputBorder, 0.6f), r,
            Resolve(element.borderWidth, theme.borderWidth));
    const Math::Vector4 content(rect.x + 8.0f, rect.y, rect.z - 16.0f, rect.w);
    const std::string& text = element.inputText;
    // A focused empty field skips the placeholder and goes on, so that its caret can show.
    if (text.empty() && !focused && !element.placeholder.empty()) {
        AlignedText(content, element.placeholder, CanvasColour(theme.textSecondary, 0.5f), 0, 1, size);
        return;
    }
    const float textHeight = MeasureCanvasText(text.empty() ? std::string(" ") : text, size).y;
    const float top = rect.y + (rect.w - textHeight) / 2.0f;
    // Width of the first bytes of the text; the clamp puts an index beyond the text at its end.
    // Bytes are not letters: in UTF-8 an accented letter can take two, so the place after the
    // second letter of a word may be 3.
    const auto widthOf = [&](int32_t bytes) {
        const size_t count = static_cast<size_t>(std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(text.size())));
        return MeasureCanvasText(text.substr(0, count), size).x;
    };
    // A negative anchor means no selection, and one equal to the cursor an empty one. The cursor
    // may stand on either side of the anchor, hence the min and max.
    if (focused && element.selectionAnchor >= 0 && element.selectionAnchor != element.cursorIndex) {
        const float from = widthOf(std::min(element.cursorIndex, element.selectionAnchor));
        const float to = widthOf(std::max(element.cursorIndex, element.selectionAnchor));
        List()->AddRectFilled(ImVec2(rect.x + 8.0f + from, top), ImVec2(rect.x + 8.0f + to, top + textHeight),
                              CanvasColour(theme.primary, 0.35f));
    }
    Text(ImVec2(rect.x + 8.0f, top), CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), text, size);
    if (focused && caretVisible) {
        const float x = rect.x + 8.0f + widthOf(element.cursorIndex);
        List()->AddLine(ImVec2(x, top), ImVec2(x, top + textHeight), CanvasColour(theme.textPrimary, 0.9f), 1.5f);
    }
}

// The options share the rect's height evenly, one row each. Four options in a height of 120 get
// rows of 30 and circles of radius 8; rows of 20 would give 6. With radius 8 the circle's centre
// is 14 from the left and the text starts at 30.
void UICanvasSystem::DrawRadioGroup(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    if (element.options.empty()) {
        return;
    }
    const float e = rect.w / static_cast<float>(element.options.size());
    // Written as a negation so that a NaN height is turned away as well as zero or less.
    if (!(e > 0.0f)) {
        return;
    }
    const float c = std::min(8.0f, 0.3f * e);
    const float size = FontSize(element, theme.fontSizeBody);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    for (size_t i = 0; i < element.options.size(); ++i) {
        const float rowTop = rect.y + static_cast<float>(i) * e;
        const ImVec2 centre(rect.x + c + 6.0f, rowTop + e / 2.0f);
        const bool selected = static_cast<int32_t>(i) == element.selectedOption;
        const ImU32 ring = selected ? CanvasColour(theme.primary, 1.0f) : CanvasColour(theme.inputBorder, 0.8f);
        List()->AddCircle(centre, c, ring, 0, 1.5f);
        if (selected) {
            List()->AddCircleFilled(centre, 0.55f * c, CanvasColour(theme.primary, 1.0f));
        } else if (mouse.x >= rect.x && mouse.x <= rect.x + rect.z && mouse.y >= rowTop && mouse.y <= rowTop + e) {
            // The halo covers the ring drawn above, so the ring is drawn once more over it.
            List()->AddCircleFilled(centre, c + 3.0f, CanvasColour(theme.primary, 0.15f));
            List()->AddCircle(centre, c, ring, 0, 1.5f);
        }
        const float textX = centre.x + c + 8.0f;
        AlignedText(Math::Vector4(textX, rowTop, rect.z - (centre.x - rect.x) - c - 8.0f, e), element.options[i],
                    CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 0, 1, size);
    }
}

// Measures how far the children reach, limits the scroll offset to that, then draws shifted copies
// of the children inside a clip rect, with a scroll bar on top. The children's stored layout is
// not changed, so each frame starts again from the unscrolled positions.
void UICanvasSystem::DrawScrollArea(const UIElement& element, const UITheme& theme, UICanvasComponent& canvas,
                                    int depth)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    List()->AddRectFilled(
        Min(rect), Max(rect),
        CanvasColour(Resolve(element.bgColor, theme.surface), Resolve(element.bgAlpha, theme.bgAlpha)), r);
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    if (bw > 0.0f) {
        Outline(rect, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.5f), r, bw);
    }
    if (element.childIds.empty()) {
        return;
    }
    float content = 0.0f;
    // Content reaches from the area's top to the lowest bottom edge of a visible child. With the
    // area at y 100, 200 high, and a child ending at 450, content is 350 and maxScroll 150.
    for (const int32_t childId : element.childIds) {
        if (const UIElement* child = Find(canvas, childId); child != nullptr && child->visible) {
            content = std::max(content, child->layoutRect.y + child->layoutRect.w - rect.y);
        }
    }
    const float maxScroll = std::max(0.0f, content - rect.w);
    // The limited offset goes back into the element, so one that became too large when the content
    // shrank does not linger. The cast is valid because the canvas elements and their shifted
    // copies are not const objects.
    auto& scroll = const_cast<UIElement&>(element).scrollOffset;
    scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.0f, 0.0f, maxScroll);
    // true intersects with the clip already in force, so a nested area cannot draw outside its
    // parent's. Each push needs its pop; a return between the two would leave the clip on for
    // whatever is drawn next.
    List()->PushClipRect(Min(rect), Max(rect), true);
    for (const int32_t childId : element.childIds) {
        const UIElement* child = Find(canvas, childId);
        if (child == nullptr || !child->visible) {
            continue;
        }
        UIElement moved = *child;
        moved.layoutRect.y -= scroll;
        if (moved.layoutRect.y + moved.layoutRect.w < rect.y || moved.layoutRect.y > rect.y + rect.w) {
            continue;
        }
        DrawElement(moved, theme, 0, canvas, depth + 1);
    }
    List()->PopClipRect();
    if (content > rect.w && maxScroll > 0.0f) {
        List()->AddRectFilled(ImVec2(rect.x + rect.z - 8.0f, rect.y), ImVec2(rect.x + rect.z - 2.0f, rect.y + rect.w),
                              CanvasColour(theme.sliderTrack, 0.3f), 3.0f);
        // The thumb's share of the bar is the visible share of the content: 200 of 350 gives
        // 114.3, and at least 20 so that it stays visible for long content. At half of maxScroll
        // it starts at half of the 85.7 left over.
        const float thumb = std::max(20.0f, rect.w / content * rect.w);
        const float thumbTop = rect.y + scroll / maxScroll * (rect.w - thumb);
        List()->AddRectFilled(ImVec2(rect.x + rect.z - 8.0f, thumbTop),
                              ImVec2(rect.x + rect.z - 2.0f, thumbTop + thumb),
                              CanvasColour(theme.sliderThumb, element.isHovered ? 0.8f : 0.5f), 3.0f);
    }
}

// Lays copies of the children into equal columns, filled left to right and then down. Position and
// width come from the cell; the height stays the child's own. A background appears just when the
// element has a colour of its own.
void UICanvasSystem::DrawGrid(const UIElement& element, const UITheme& theme, int32_t focusedId,
                              UICanvasComponent& canvas, int depth)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    if (element.bgColor.x >= 0.0f) {
        List()->AddRectFilled(Min(rect), Max(rect),
                              CanvasColour(element.bgColor, Resolve(element.bgAlpha, theme.bgAlpha)), r);
    }
    if (element.childIds.empty()) {
        return;
    }
    const int columns = element.gridColumns >= 2 ? element.gridColumns : 1;
    const float cellWidth = rect.z / static_cast<float>(columns);
    const float gap = theme.spacing;
    // All rows use the height of the first visible child; if that has no height, or no child is
    // visible, a cell is as high as it is wide.
    float rowHeight = cellWidth;
    for (const int32_t childId : element.childIds) {
        if (const UIElement* child = Find(canvas, childId); child != nullptr && child->visible) {
            if (child->layoutRect.w > 0.0f) {
                rowHeight = child->layoutRect.w;
            }
            break;
        }
    }
    for (size_t j = 0; j < element.childIds.size(); ++j) {
        const UIElement* child = Find(canvas, element.childIds[j]);
        if (child == nullptr || !child->visible) {
            continue;
        }
        UIElement placed = *child;
        // j counts hidden children too, so hiding one leaves its cell empty and does not move the
        // others. With 3 columns in a width of 300 and a spacing of 10, j 4 goes to column 1, row
        // 1: x + 105, 90 wide, one rowHeight + 10 down.
        placed.layoutRect.x = rect.x + static_cast<float>(j % static_cast<size_t>(columns)) * cellWidth + gap / 2.0f;
        placed.layoutRect.y = rect.y + static_cast<float>(j / static_cast<size_t>(columns)) * (rowHeight + gap);
        placed.layoutRect.z = cellWidth - gap;
        DrawElement(placed, theme, focusedId, canvas, depth + 1);
    }
}

// A strip 30 high holds one equally wide tab per child, and below it just the active child and its
// children are drawn. activeTabIndex is a place in childIds, not an element id.
void UICanvasSystem::DrawTabGroup(const UIElement& element, const UITheme& theme, int32_t focusedId,
                                  UICanvasComponent& canvas, int depth)
{
    const Math::Vector4& rect = element.layoutRect;
    if (element.childIds.empty()) {
        return;
    }
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float size = FontSize(element, theme.fontSizeBody);
    const size_t n = element.childIds.size();
    float tabWidth = rect.z / static_cast<float>(n);
    if (!(tabWidth > 0.0f)) {
        tabWidth = 1.0f;
    }
    List()->AddRectFilled(Min(rect), ImVec2(rect.x + rect.z, rect.y + 30.0f), CanvasColour(theme.surface, 1.0f), r);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    for (size_t i = 0; i < n; ++i) {
        const float tx = rect.x + static_cast<float>(i) * tabWidth;
        const bool active = static_cast<int32_t>(i) == element.activeTabIndex;
        if (active) {
            List()->AddRectFilled(ImVec2(tx, rect.y), ImVec2(tx + tabWidth, rect.y + 30.0f),
                                  CanvasColour(theme.primary, 0.2f), r);
            List()->AddRectFilled(ImVec2(tx + 2.0f, rect.y + 27.0f), ImVec2(tx + tabWidth - 2.0f, rect.y + 30.0f),
                                  CanvasColour(theme.primary, 1.0f), 1.5f);
        } else if (mouse.x >= tx && mouse.x <= tx + tabWidth && mouse.y >= rect.y && mouse.y <= rect.y + 30.0f) {
            List()->AddRectFilled(ImVec2(tx, rect.y), ImVec2(tx + tabWidth, rect.y + 30.0f),
                                  CanvasColour(theme.primary, 0.08f), r);
        }
        const UIElement* child = Find(canvas, element.childIds[i]);
        // An id that finds nothing keeps its tab, numbered from 1, so the tabs after it still
        // match their places in childIds.
        const std::string label = child != nullptr ? child->name : "Tab " + std::to_string(i + 1);
        const ImU32 colour = active ? CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f)
                                    : CanvasColour(Resolve(element.textColor, theme.textSecondary), 0.8f);
        AlignedText(Math::Vector4(tx, rect.y, tabWidth, 30.0f), label, colour, 1, 1, size);
    }
    List()->AddRectFilled(ImVec2(rect.x, rect.y + 30.0f), Max(rect),
                          CanvasColour(Resolve(element.bgColor, theme.surface), 0.5f));
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    if (bw > 0.0f) {
        Outline(rect, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.4f), r, bw);
    }
    // n is at least 1 here, so the range is valid: an index below 0 shows the first child and one
    // past the end the last.
    const auto index = static_cast<size_t>(std::clamp<int64_t>(element.activeTabIndex, 0, static_cast<int64_t>(n) - 1));
    const UIElement* shown = Find(canvas, element.childIds[index]);
    if (shown == nullptr || !shown->visible) {
        return;
    }
    DrawElement(*shown, theme, focusedId, canvas, depth + 1);
    for (const int32_t grandchildId : shown->childIds) {
        if (const UIElement* grandchild = Find(canvas, grandchildId); grandchild != nullptr && grandchild->visible) {
            DrawElement(*grandchild, theme, focusedId, canvas, depth + 2);
        }
    }
}

// Darkens the display, then draws a shadow, the box, the title and the children. The darkening
// covers what was drawn before it, so roots stored after the modal in the canvas still paint over
// it.
void UICanvasSystem::DrawModal(const UIElement& element, const UITheme& theme, int32_t focusedId,
                               UICanvasComponent& canvas, int depth)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    List()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, IM_COL32(0, 0, 0, 140));
    List()->AddRectFilled(ImVec2(rect.x + 4, rect.y + 4), ImVec2(rect.x + rect.z + 4, rect.y + rect.w + 4),
                          IM_COL32(0, 0, 0, 100), r + 2.0f);
    List()->AddRectFilled(
        Min(rect), Max(rect),
        CanvasColour(Resolve(element.bgColor, theme.surface), Resolve(element.bgAlpha, theme.bgAlpha)), r);
    const float bw = Resolve(element.borderWidth, theme.borderWidth);
    if (bw > 0.0f) {
        Outline(rect, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.6f), r, bw);
    }
    if (!element.text.empty()) {
        const float title = FontSize(element, theme.fontSizeHeading);
        AlignedText(Math::Vector4(rect.x, rect.y, rect.z, title + 16.0f), element.text,
                    CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 1, 1, title);
    }
    DrawChildren(element, theme, focusedId, canvas, depth);
}

// The children serve as rows of text: their text, or their name when that is empty, is read, but
// not their layout, type or visibility, and DrawElement is not called for them. The offset is
// limited as in DrawScrollArea.
void UICanvasSystem::DrawListView(const UIElement& element, const UITheme& theme, UICanvasComponent& canvas,
                                  bool focused)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    const float size = FontSize(element, theme.fontSizeBody);
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(Resolve(element.bgColor, theme.inputBg), 1.0f), r);
    Outline(rect, focused ? CanvasColour(theme.inputFocused, 0.8f) : CanvasColour(theme.inputBorder, 0.5f), r,
            Resolve(element.borderWidth, theme.borderWidth));
    if (element.childIds.empty()) {
        return;
    }
    const float rowHeight = size + 8.0f;
    const float content = static_cast<float>(element.childIds.size()) * rowHeight;
    const float maxScroll = std::max(0.0f, content - rect.w);
    auto& scroll = const_cast<UIElement&>(element).scrollOffset;
    scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.0f, 0.0f, maxScroll);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    List()->PushClipRect(Min(rect), Max(rect), true);
    // Only the rows that overlap the rect.
    const size_t first = static_cast<size_t>(std::max(0.0f, std::floor(scroll / rowHeight)));
    // With rows of 23, a scroll of 50 and a height of 100, first is 2, whose top lies 4 above the
    // rect, and row 7, at 111, ends the loop.
    for (size_t i = first; i < element.childIds.size(); ++i) {
        const float top = rect.y + static_cast<float>(i) * rowHeight - scroll;
        if (top > rect.y + rect.w) {
            break;
        }
        if (top + rowHeight < rect.y) {
            continue;
        }
        if (static_cast<int32_t>(i) == element.listSelectedIndex) {
            List()->AddRectFilled(ImVec2(rect.x, top), ImVec2(rect.x + rect.z, top + rowHeight),
                                  CanvasColour(theme.primary, 0.3f));
        } else if (mouse.x >= rect.x && mouse.x <= rect.x + rect.z && mouse.y >= top && mouse.y <= top + rowHeight) {
            List()->AddRectFilled(ImVec2(rect.x, top), ImVec2(rect.x + rect.z, top + rowHeight),
                                  CanvasColour(theme.primary, 0.1f));
        }
        if (i > 0) {
            List()->AddLine(ImVec2(rect.x + 4, top), ImVec2(rect.x + rect.z - 4, top),
                            CanvasColour(theme.inputBorder, 0.2f), 1.0f);
        }
        // An id that finds nothing leaves its row blank, so later rows keep the index that
        // listSelectedIndex refers to.
        if (const UIElement* child = Find(canvas, element.childIds[i])) {
            AlignedText(Math::Vector4(rect.x + 8, top, rect.z - 16, rowHeight),
                        child->text.empty() ? child->name : child->text,
                        CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), 0, 1, size);
        }
    }
    List()->PopClipRect();
    if (content > rect.w && maxScroll > 0.0f) {
        const float thumb = std::max(16.0f, rect.w / content * rect.w);
        const float thumbTop = rect.y + scroll / maxScroll * (rect.w - thumb);
        List()->AddRectFilled(ImVec2(rect.x + rect.z - 7, thumbTop), ImVec2(rect.x + rect.z - 2, thumbTop + thumb),
                              CanvasColour(theme.sliderThumb, element.isHovered ? 0.7f : 0.4f), 2.5f);
    }
}

void UICanvasSystem::DrawUnknownElement(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    // Not Resolve, because the theme's alpha is halved while the element's own is taken as it is.
    const float alpha = element.bgAlpha >= 0.0f ? element.bgAlpha : theme.bgAlpha * 0.5f;
    List()->AddRectFilled(Min(rect), Max(rect), CanvasColour(Resolve(element.bgColor, theme.surface), alpha), r);
    Outline(rect, CanvasColour(Resolve(element.borderColor, theme.inputBorder), 0.4f), r, 1.0f);
    AlignedText(rect, std::string("[") + TypeName(element.type) + "] " + element.name,
                CanvasColour(Resolve(element.textColor, theme.textSecondary), 0.7f), 1, 1,
                FontSize(element, theme.fontSizeSmall));
}

// The box is the wrapped text plus 8 at each side and 4 above and below. It goes below and right
// of tooltipAnchor and is moved when it would leave the display.
void UICanvasSystem::DrawTooltip(const UIElement& element, const UITheme& theme)
{
    if (element.tooltipText.empty()) {
        return;
    }
    const float size = FontSize(element, theme.fontSizeSmall);
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    // The wrap width of 300 must be the one given to Text below, or the lines break at other
    // places than the box was measured for.
    const ImVec2 measured = MeasureCanvasText(element.tooltipText, size, 300.0f);
    const float boxWidth = measured.x + 16.0f;
    const float boxHeight = measured.y + 8.0f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    float x = tooltipAnchor.x + 12.0f;
    float y = tooltipAnchor.y + 18.0f;
    // Too far right, the box is set 4 inside the display's edge: with the anchor at 700, a box 200
    // wide and a display of 800, 712 becomes 596.
    if (x + boxWidth > display.x) {
        x = display.x - boxWidth - 4.0f;
    }
    // Too low, the box goes above the anchor instead of sliding up over it: with a height of 30,
    // an anchor at 580 and a display 600 high, 598 becomes 546.
    if (y + boxHeight > display.y) {
        y = tooltipAnchor.y - boxHeight - 4.0f;
    }
    // Comes last, as the moves above can give a negative place for a box larger than the display;
    // the start of the text then stays in view.
    x = x < 0.0f ? 4.0f : x;
    y = y < 0.0f ? 4.0f : y;
    List()->AddRectFilled(ImVec2(x + 2, y + 2), ImVec2(x + boxWidth + 2, y + boxHeight + 2), IM_COL32(0, 0, 0, 80), r);
    List()->AddRectFilled(ImVec2(x, y), ImVec2(x + boxWidth, y + boxHeight),
                          CanvasColour(Raised(theme.surface, 0.05f), 0.95f), r);
    List()->AddRect(ImVec2(x, y), ImVec2(x + boxWidth, y + boxHeight), CanvasColour(theme.inputBorder, 0.6f), r, 0,
                    1.0f);
    Text(ImVec2(x + 8, y + 4), CanvasColour(Resolve(element.textColor, theme.textPrimary), 1.0f), element.tooltipText,
         size, 300.0f);
}

// Draws two outlines around the element and a label above its right end. The one value c sets
// their width and opacity, so these pulse in step.
void UICanvasSystem::DrawScanHighlight(const UIElement& element, const UITheme& theme)
{
    const Math::Vector4& rect = element.layoutRect;
    const float r = Resolve(element.borderRadius, theme.borderRadius);
    // The sine is moved from -1..1 to 0..1. With reduced motion c stays at 0.5, the middle of the
    // pulse, which gives an opacity d of 0.85 and a width e of 3.5.
    const float c = reducedMotion ? 0.5f : 0.5f + 0.5f * std::sin(scanPulsePhase);
    const float d = 0.7f + 0.3f * c;
    const float e = 2.5f + 2.0f * c;
    const float q = r + 3.0f;
    const Math::Vector3 blue{0.3f, 0.8f, 1.0f};
    Outline(Grown(rect, e + 2.0f), CanvasColour(blue, 0.25f * c), q + 2.0f, 2.0f);
    Outline(Grown(rect, e), CanvasColour(blue, d), q, e);
    const std::string label = "[SCAN]";
    const ImVec2 measured = ImGui::CalcTextSize(label.c_str());
    const float top = (rect.y - e) - measured.y - 2.0f;
    // Near the top of the display there is no room for the label, so the outlines stand alone.
    if (top < 0.0f) {
        return;
    }
    const float left = (rect.x + rect.z + e) - measured.x - 2.0f;
    List()->AddRectFilled(ImVec2(left - 3, top - 1), ImVec2(left + measured.x + 3, top + measured.y + 1),
                          IM_COL32(20, 60, 100, static_cast<int>(200 * d)), 3.0f);
    List()->AddText(ImVec2(left, top), IM_COL32(100, 200, 255, static_cast<int>(255 * d)), label.c_str());
}

} // namespace Orvek::GUI
