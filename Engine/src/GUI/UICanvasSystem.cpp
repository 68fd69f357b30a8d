/*
 * Runs one frame of a retained UI kept in world components: visible canvases are collected and
 * sorted, then each is indexed, laid out, given pointer and keyboard input, and drawn. That order
 * matters, because lookups need the index, hit tests read the rects layout just wrote, and drawing
 * shows the state input left behind. Pointer, keyboard, dwell and switch-scan paths meet in a few
 * shared helpers that change the element first and then fire a named event to registered handlers.
 * Focus is stored per canvas, while drag, open dropdown, tooltip and timers are single values on
 * the system. Handlers may change the element list, so code that continues after an event finds
 * its elements again instead of keeping pointers.
 */
#include "GUI/UICanvasSystem.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"

namespace Orvek::GUI {

namespace {

// Gates keyboard focus together with the element's own focusable flag, so setting the flag on a
// type not listed here has no effect. The pointer pass and CollectFocusable both ask this, which
// keeps click focus and Tab focus in agreement.
bool IsFocusableType(UIElementType type)
{
    switch (type) {
    case UIElementType::Button:
    case UIElementType::Slider:
    case UIElementType::Checkbox:
    case UIElementType::Toggle:
    case UIElementType::Dropdown:
    case UIElementType::TextInput:
    case UIElementType::RadioGroup:
    case UIElementType::ListView: return true;
    default: return false;
    }
}

// A rect holds x, y, width and height in that order. All four edges count as inside, so two
// elements that share an edge both contain a pointer lying exactly on it.
bool Contains(const Math::Vector4& rect, float px, float py)
{
    return px >= rect.x && px <= rect.x + rect.z && py >= rect.y && py <= rect.y + rect.w;
}

// Truncates toward zero, then keeps the row inside the list.
int RowIndex(float position, int count)
{
    if (!std::isfinite(position)) {
        return 0;
    }
    // Clamping happens while the value is still a float, because converting a float outside the
    // int range is undefined. With 5 rows, 3.7 gives row 3 and 7.9 becomes 5.0 and then row 4. The
    // count must be at least 1, or the second clamp gets crossed bounds; callers check for empty
    // lists first.
    const float clamped = std::clamp(position, -1.0f, static_cast<float>(count));
    return std::clamp(static_cast<int>(clamped), 0, count - 1);
}

// Position within the slider's range, cut to a whole percent: range 20 to 60 with value 30 gives
// 25. The result is not limited to 0..100, so a value of 70 in that range reads as 125.
int SliderPercent(const UIElement& element)
{
    const float range = element.sliderMax - element.sliderMin;
    // Written as a negated comparison so that a NaN range is rejected along with an empty or
    // reversed one, before the division.
    if (!(range > 0.0f)) {
        return 0;
    }
    const float percent = (element.sliderValue - element.sliderMin) / range * 100.0f;
    // The wide clamp only keeps the float inside what an int can hold; it does not shape ordinary
    // results.
    return std::isfinite(percent) ? static_cast<int>(std::clamp(percent, -1e9f, 1e9f)) : 0;
}

int Percent(float fraction)
{
    const float percent = fraction * 100.0f;
    return std::isfinite(percent) ? static_cast<int>(std::clamp(percent, -1e9f, 1e9f)) : 0;
}

// Returns null when nothing valid is selected, including a negative index or one left over from a
// longer list. The pointer refers into the element's options and lasts only as long as that vector
// is unchanged.
const std::string* SelectedOption(const UIElement& element)
{
    if (element.selectedOption < 0 || static_cast<size_t>(element.selectedOption) >= element.options.size()) {
        return nullptr;
    }
    return &element.options[static_cast<size_t>(element.selectedOption)];
}

// Passing true turns on ImGui's key repeat, so a held key reports again after the repeat delay
// instead of just once.
bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(key, true); }

} // namespace

// ---- per-frame pass ----

void UICanvasSystem::Render(ECS::World* world, float width, float height, float dt)
{
    // The negated comparisons also reject NaN sizes. Returning here leaves the timers and last
    // frame's layout untouched.
    if (world == nullptr || !(width > 0.0f) || !(height > 0.0f)) {
        return;
    }
    m_CanvasOrder.clear();
    {
        // The lock covers only the gathering of ids and sort orders. Event handlers run in the
        // later loop, when it is no longer held.
        std::lock_guard lock(world->GetMutex());
        for (const ECS::Entity entity : world->GetEntitiesWith<UICanvasComponent>()) {
            const UICanvasComponent* canvas = world->GetComponent<UICanvasComponent>(entity);
            if (canvas != nullptr && canvas->visible) {
                m_CanvasOrder.emplace_back(entity, canvas->sortOrder);
            }
        }
    }
    // Lower sortOrder is processed and drawn first, so higher canvases end up on top. The sort is
    // not stable: canvases with equal sortOrder have no guaranteed order between them.
    std::sort(m_CanvasOrder.begin(), m_CanvasOrder.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });

    // The caret runs on a one second cycle, shown for the first half and hidden for the second.
    // Reduced motion keeps it steadily visible.
    if (reducedMotion) {
        caretVisible = true;
    } else {
        caretTimer += dt;
        if (caretTimer >= 1.0f) {
            caretTimer -= 1.0f;
        }
        caretVisible = caretTimer < 0.5f;
    }
    if (tooltipElementId != 0) {
        // Under reduced motion the timer leaps far ahead in a single frame, so a delay measured by
        // it is over at once.
        tooltipTimer += reducedMotion ? 999.0f : dt;
    }

    for (const auto& [entity, order] : m_CanvasOrder) {
        // The component is looked up again by entity because a handler fired for an earlier canvas
        // may have removed this one.
        UICanvasComponent* canvas = world->GetComponent<UICanvasComponent>(entity);
        if (canvas == nullptr) {
            continue;
        }
        m_CurrentCanvas = entity;
        IndexCanvas(*canvas);
        LayoutCanvas(*canvas, width, height);
        HandlePointerInput(*canvas);
        HandleNavigation(*canvas, dt);
        DrawCanvas(*canvas);
    }
    // The index holds a raw canvas pointer, so it is dropped after the pass; later lookups must
    // not match it against a component that has since moved.
    m_IndexedCanvas = nullptr;
    m_CurrentCanvas = ECS::kNullEntity;
}

// Maps element ids to list positions for Find. With duplicate ids, emplace keeps the first
// position. The list size is recorded as well, so that Find can tell whether a missing id is
// really missing.
void UICanvasSystem::IndexCanvas(UICanvasComponent& canvas)
{
    m_Index.clear();
    for (size_t i = 0; i < canvas.elements.size(); ++i) {
        m_Index.emplace(canvas.elements[i].id, i);
    }
    m_IndexedCanvas = &canvas;
    m_IndexedSize = canvas.elements.size();
}

// Tries the index first and falls back to the canvas's own search once the index proves out of
// date.
UIElement* UICanvasSystem::Find(UICanvasComponent& canvas, int32_t elementId)
{
    // The index answers only for the canvas it was built from and while the entry still holds that id; an
    // event handler may have changed the list meanwhile.
    if (m_IndexedCanvas == &canvas) {
        const auto found = m_Index.find(elementId);
        // A miss counts as final only while the list still has the size that was indexed. After a
        // size change the id could belong to a newly added element, so the slower search decides.
        if (found == m_Index.end() && canvas.elements.size() == m_IndexedSize) {
            return nullptr;
        }
        if (found != m_Index.end() && found->second < canvas.elements.size() &&
            canvas.elements[found->second].id == elementId) {
            return &canvas.elements[found->second];
        }
        // One stale answer retires the whole index, so further lookups use the direct search until
        // IndexCanvas runs again.
        m_IndexedCanvas = nullptr;
    }
    return canvas.FindElement(elementId);
}

// ---- layout and focus order ----

void UICanvasSystem::LayoutCanvas(UICanvasComponent& canvas, float width, float height)
{
    // Without a usable design size there is no scale to compute, so elements keep the rects they
    // already have.
    if (!(canvas.designWidth > 0.0f) || !(canvas.designHeight > 0.0f)) {
        return;
    }
    // Taking the smaller ratio makes the whole design fit: a 1920x1080 design on a 960x1080 screen
    // scales by min(0.5, 1.0) = 0.5. Scale mode 1 leaves offsets in plain pixels. Only offsets are
    // scaled; anchors are fractions of the parent.
    const float scale =
        canvas.scaleMode == 1 ? 1.0f : std::min(width / canvas.designWidth, height / canvas.designHeight);
    const Math::Vector4 screen(0.0f, 0.0f, width, height);
    for (UIElement& element : canvas.elements) {
        if (element.parentId == 0) {
            LayoutElement(element, screen, scale);
        }
    }
    // Children are placed in list order, so a nested element sees its parent's new rect only if
    // the parent comes earlier in the list. An element whose parent id is not found keeps its
    // previous rect.
    for (UIElement& element : canvas.elements) {
        if (element.parentId == 0) {
            continue;
        }
        if (const UIElement* parent = Find(canvas, element.parentId)) {
            const Math::Vector4 parentRect = parent->layoutRect;
            LayoutElement(element, parentRect, scale);
        }
    }
}

// Edges are anchor fractions of the parent plus scaled offsets. In an 800 wide parent at x 0,
// anchors 0.25 and 0.75 with offsets 10 and -10 give left 210, right 590 and width 380. The width
// alone decides between this mode and the size-and-pivot mode below.
void UICanvasSystem::LayoutElement(UIElement& element, const Math::Vector4& parent, float scale)
{
    const float l = scale * element.offsetLeft;
    const float r = scale * element.offsetRight;
    const float t = scale * element.offsetTop;
    const float b = scale * element.offsetBottom;
    const float left = parent.x + parent.z * element.anchorMin.x + l;
    const float right = parent.x + parent.z * element.anchorMax.x + r;
    const float top = parent.y + parent.w * element.anchorMin.y + t;
    const float bottom = parent.y + parent.w * element.anchorMax.y + b;
    if (right - left > 0.0f) {
        element.layoutRect = Math::Vector4(left, top, right - left, bottom - top);
        return;
    }
    // A width of 0 takes this mode too, so the negative half-size pairs of added elements show as sizes; with
    // all offsets 0 both modes give the anchor point.
    const float width = std::fabs(r) + std::fabs(l);
    const float height = std::fabs(b) + std::fabs(t);
    element.layoutRect =
        Math::Vector4(parent.x + parent.z * element.anchorMin.x - width * element.pivot.x,
                      parent.y + parent.w * element.anchorMin.y - height * element.pivot.y, width, height);
}

// Builds the navigation order afresh from the elements that can take focus now. The returned
// pointers refer into canvas.elements, so they must not be used after the list changes.
std::vector<UIElement*> UICanvasSystem::CollectFocusable(UICanvasComponent& canvas)
{
    std::vector<UIElement*> result;
    for (UIElement& element : canvas.elements) {
        if (element.focusable && element.visible && element.enabled && IsFocusableType(element.type)) {
            result.push_back(&element);
        }
    }
    // Positive tab orders come first in ascending order, and the rest follow in list order:
    // elements A, B, C, D with tab orders 0, 2, 1, 0 become C, B, A, D. The stable sort matters
    // because entries with order 0 or less compare as equal.
    std::stable_sort(result.begin(), result.end(), [](const UIElement* a, const UIElement* b) {
        const bool aFirst = a->tabOrder > 0;
        const bool bFirst = b->tabOrder > 0;
        if (aFirst != bFirst) {
            return aFirst;
        }
        return aFirst && a->tabOrder < b->tabOrder;
    });
    return result;
}

// ---- events and announcements ----

int32_t UICanvasSystem::AddEventHandler(const std::string& eventName, std::function<void(const UIEvent&)> callback)
{
    // Ids come from a counter that removal does not wind back, so the id of a removed handler is
    // not handed to the next one.
    const int32_t id = m_NextHandlerId++;
    m_Handlers.push_back({id, eventName, std::move(callback)});
    return id;
}

void UICanvasSystem::RemoveEventHandler(int32_t handlerId)
{
    std::erase_if(m_Handlers, [handlerId](const UIEventHandler& handler) { return handler.handlerId == handlerId; });
}

void UICanvasSystem::DispatchEvent(const UIEvent& event)
{
    if (event.eventName.empty()) {
        return;
    }
    // A copy: a handler may add or remove handlers.
    const std::vector<UIEventHandler> handlers = m_Handlers;
    for (const UIEventHandler& handler : handlers) {
        if (handler.eventName == event.eventName && handler.callback) {
            handler.callback(event);
        }
    }
}

// The event is filled in before any handler runs, and the element is not read afterwards. An empty
// event name means the element has nothing to report.
void UICanvasSystem::Fire(const UIElement& element, const std::string& eventName, float floatValue, int32_t intValue,
                          bool boolValue, const std::string& stringValue)
{
    if (eventName.empty()) {
        return;
    }
    UIEvent event;
    event.elementId = element.id;
    event.eventName = eventName;
    event.floatValue = floatValue;
    event.intValue = intValue;
    event.boolValue = boolValue;
    event.stringValue = stringValue;
    DispatchEvent(event);
}

// Builds the full spoken description: label or name, current value, control type, then the named
// parent, as in "Volume, Slider at 50%, in Settings".
std::string UICanvasSystem::AnnouncementText(UICanvasComponent& canvas, const UIElement& element)
{
    std::string text = element.accessibleLabel.empty() ? element.name : element.accessibleLabel;
    const auto withText = [&text](const std::string& value) {
        if (!value.empty()) {
            text += ": " + value;
        }
    };
    switch (element.type) {
    case UIElementType::Button:
        withText(element.text);
        text += ", Button";
        break;
    case UIElementType::ProgressBar:
        text += ", ProgressBar at " + std::to_string(Percent(element.progressValue)) + "%";
        break;
    case UIElementType::Slider: text += ", Slider at " + std::to_string(SliderPercent(element)) + "%"; break;
    case UIElementType::Checkbox: text += element.checked ? ", Checkbox checked" : ", Checkbox unchecked"; break;
    case UIElementType::Toggle: text += element.checked ? ", Toggle on" : ", Toggle off"; break;
    case UIElementType::Dropdown:
        if (const std::string* option = SelectedOption(element)) {
            text += ": " + *option;
        }
        text += ", Dropdown";
        break;
    case UIElementType::TextInput:
        withText(element.inputText);
        text += ", Text field";
        break;
    case UIElementType::RadioGroup:
        if (const std::string* option = SelectedOption(element)) {
            text += ": " + *option + " selected";
        }
        text += ", Radio group";
        break;
    case UIElementType::ListView:
        text += ", List view";
        if (element.listSelectedIndex >= 0) {
            // List indices start at 0 but are spoken from 1. The widening keeps the addition from
            // overflowing at the largest index.
            text += ", item " + std::to_string(static_cast<int64_t>(element.listSelectedIndex) + 1) + " selected";
        }
        break;
    default: withText(element.text); break;
    }
    if (element.parentId != 0) {
        if (const UIElement* parent = canvas.FindElement(element.parentId);
            parent != nullptr && !parent->name.empty()) {
            text += ", in " + parent->name;
        }
    }
    return text;
}

// A shorter form for scanning, which leaves out button text, selected options and the parent.
std::string UICanvasSystem::ScanText(const UIElement& element)
{
    std::string text = element.accessibleLabel.empty() ? element.name : element.accessibleLabel;
    switch (element.type) {
    case UIElementType::Button: text += ", Button"; break;
    case UIElementType::Slider: text += ", Slider at " + std::to_string(SliderPercent(element)) + "%"; break;
    case UIElementType::Checkbox: text += element.checked ? ", Checkbox checked" : ", Checkbox unchecked"; break;
    case UIElementType::Toggle: text += element.checked ? ", Toggle on" : ", Toggle off"; break;
    default: break;
    }
    return text;
}

// Moves focus as well as announcing it. Asking for the element that already has focus does
// nothing, so repeated clicks are not spoken again. Id 0 clears the focus silently.
void UICanvasSystem::BuildAnnouncement(UICanvasComponent& canvas, int32_t elementId)
{
    if (elementId == canvas.focusedElementId) {
        return;
    }
    canvas.focusedElementId = elementId;
    if (!announce || elementId == 0) {
        return;
    }
    if (const UIElement* element = Find(canvas, elementId)) {
        announce(AnnouncementText(canvas, *element));
    }
}

// ---- input ----

void UICanvasSystem::SetSliderFromPointer(UIElement& element, float pointerX)
{
    float t = element.layoutRect.z > 0.0f ? (pointerX - element.layoutRect.x) / element.layoutRect.z : 0.0f;
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    const float value = element.sliderMin + t * (element.sliderMax - element.sliderMin);
    if (value == element.sliderValue) {
        return;
    }
    element.sliderValue = value;
    Fire(element, element.onValueChangedEvent, value, 0, false, {});
}

// Keeps at most one dropdown open within the canvas: opening one closes the previous one, and
// openDropdownId follows the element's own flag.
void UICanvasSystem::ToggleDropdown(UICanvasComponent& canvas, UIElement& element)
{
    if (element.isDropdownOpen) {
        element.isDropdownOpen = false;
        openDropdownId = 0;
        return;
    }
    if (openDropdownId != 0 && openDropdownId != element.id) {
        if (UIElement* other = Find(canvas, openDropdownId)) {
            other->isDropdownOpen = false;
        }
    }
    element.isDropdownOpen = true;
    openDropdownId = element.id;
}

void UICanvasSystem::HandlePointerInput(UICanvasComponent& canvas)
{
    const ImGuiIO& io = ImGui::GetIO();
    const float px = io.MousePos.x;
    const float py = io.MousePos.y;
    const bool down = io.MouseDown[0];
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);

    // While a slider is latched, the pointer may leave its rect and still drive it. The early
    // returns keep other elements from reacting during the drag, also on a canvas that does not
    // hold the slider. Release ends the latch and falls through to the normal pass.
    if (stickyDrag && dragging && dragElementId != 0) {
        if (released) {
            dragging = false;
            dragElementId = 0;
        } else if (down) {
            UIElement* grabbed = Find(canvas, dragElementId);
            if (grabbed == nullptr || grabbed->type != UIElementType::Slider) {
                return;
            }
            grabbed->held = true;
            SetSliderFromPointer(*grabbed, px);
            return;
        }
    }

    int32_t hoverTarget = 0;
    // Walks from the last element to the first and does not stop at a hit, so hoverTarget is the
    // last listed focusable element under the pointer. Positions are used rather than iterators
    // because a handler may reallocate the list, and each case fires its event as its final use of
    // the element.
    for (size_t i = canvas.elements.size(); i-- > 0;) {
        if (i >= canvas.elements.size()) {
            continue; // a handler shortened the list
        }
        UIElement& element = canvas.elements[i];
        if (!element.visible || !element.enabled) {
            element.isHovered = element.isPressed = element.held = false;
            continue;
        }
        if (!Contains(element.layoutRect, px, py)) {
            element.isHovered = element.isPressed = false;
            continue;
        }
        element.isHovered = true;
        element.isPressed = down;
        const bool focusable = element.focusable && IsFocusableType(element.type);
        if (focusable && hoverTarget == 0) {
            hoverTarget = element.id;
        }
        if (clicked && focusable) {
            // Focus moves before the click's own event fires, so handlers already see the new
            // focus.
            BuildAnnouncement(canvas, element.id);
        }
        const Math::Vector4 rect = element.layoutRect;
        switch (element.type) {
        case UIElementType::Button:
            if (clicked) {
                Fire(element, element.onClickEvent, 0.0f, 0, false, element.text);
            }
            break;
        case UIElementType::Checkbox:
        case UIElementType::Toggle:
            if (clicked) {
                element.checked = !element.checked;
                Fire(element, element.onValueChangedEvent, 0.0f, 0, element.checked, {});
            }
            break;
        case UIElementType::Slider:
            if (down) {
                element.held = true;
                // The latch starts only on the press itself, so sweeping a held button across a
                // slider does not capture it.
                if (stickyDrag && clicked) {
                    dragging = true;
                    dragElementId = element.id;
                }
                SetSliderFromPointer(element, px);
            }
            break;
        case UIElementType::Dropdown:
            if (clicked) {
                ToggleDropdown(canvas, element);
            }
            break;
        case UIElementType::RadioGroup:
            if (clicked && !element.options.empty()) {
                // The cap keeps the conversion to int in range and the count exact as a float.
                const int count = static_cast<int>(std::min<size_t>(element.options.size(), 1000000));
                float rowHeight = rect.w / static_cast<float>(count);
                if (!(rowHeight > 0.0f)) {
                    rowHeight = 1.0f;
                }
                // Rows share the height evenly: 3 options in a 90 high rect are 30 each, so a
                // click 65 below the top gives 2.17 and picks index 2. The fallback height above
                // avoids dividing by zero.
                const int index = RowIndex((py - rect.y) / rowHeight, count);
                if (index != element.selectedOption) {
                    element.selectedOption = index;
                    Fire(element, element.onValueChangedEvent, 0.0f, index, false,
                         element.options[static_cast<size_t>(index)]);
                }
            }
            break;
        case UIElementType::ListView:
            if (clicked && !element.childIds.empty()) {
                const float size = FontSize(element, canvas.theme.fontSizeBody);
                const int count = static_cast<int>(std::min<size_t>(element.childIds.size(), 1000000));
                // Rows are the font size plus 8 high. With size 16, scroll offset 48 and a click
                // 10 below the top, (10 + 48) / 24 = 2.4 selects row 2. A click below the final
                // row selects that row.
                const int index = RowIndex((py - rect.y + element.scrollOffset) / (std::max(1.0f, size) + 8.0f), count);
                if (index != element.listSelectedIndex) {
                    element.listSelectedIndex = index;
                    Fire(element, element.onValueChangedEvent, 0.0f, index, false, {});
                }
            }
            break;
        case UIElementType::TabGroup:
            // Only the top 30 units of the rect act as the tab strip; clicks further down leave
            // the active tab alone.
            if (clicked && !element.childIds.empty() && py < rect.y + 30.0f) {
                const int count = static_cast<int>(std::min<size_t>(element.childIds.size(), 1000000));
                float tabWidth = rect.z / static_cast<float>(count);
                if (!(tabWidth > 0.0f)) {
                    tabWidth = 1.0f;
                }
                const int index = RowIndex((px - rect.x) / tabWidth, count);
                if (index != element.activeTabIndex) {
                    element.activeTabIndex = index;
                    Fire(element, element.onValueChangedEvent, 0.0f, index, false, {});
                }
            }
            break;
        default: break;
        }
    }

    // The open list hangs below the dropdown's own rect, so the hit test in the loop above cannot
    // catch clicks on it. The list starts 2 below the rect and is at most 8 rows tall. Picking a
    // row fires the event even when that option was already selected.
    if (openDropdownId != 0 && clicked) {
        UIElement* dropdown = Find(canvas, openDropdownId);
        if (dropdown != nullptr && dropdown->isDropdownOpen) {
            const Math::Vector4 rect = dropdown->layoutRect;
            const float rowHeight = std::max(1.0f, FontSize(*dropdown, canvas.theme.fontSizeBody)) + 8.0f;
            const float listTop = rect.y + rect.w + 2.0f;
            const int count = static_cast<int>(std::min<size_t>(dropdown->options.size(), 1000000));
            const float listHeight = std::min(8.0f * rowHeight, static_cast<float>(count) * rowHeight);
            if (count > 0 && px >= rect.x && px <= rect.x + rect.z && py >= listTop && py <= listTop + listHeight) {
                const int index = RowIndex((py - listTop) / rowHeight, count);
                dropdown->selectedOption = index;
                dropdown->isDropdownOpen = false;
                openDropdownId = 0;
                Fire(*dropdown, dropdown->onValueChangedEvent, 0.0f, index, false,
                     dropdown->options[static_cast<size_t>(index)]);
            } else if (!Contains(rect, px, py)) {
                dropdown->isDropdownOpen = false;
                openDropdownId = 0;
            }
        }
    }

    if (io.MouseWheel != 0.0f) {
        for (UIElement& element : canvas.elements) {
            if ((element.type == UIElementType::ScrollArea || element.type == UIElementType::ListView) &&
                element.visible && element.enabled && Contains(element.layoutRect, px, py)) {
                // Each wheel unit moves 30, and scrolling up lowers the offset. Only the lower end
                // is bounded here.
                element.scrollOffset = std::max(0.0f, element.scrollOffset - 30.0f * io.MouseWheel);
            }
        }
    }

    // The first listed element with a tooltip under the pointer wins. The timer and anchor are
    // reset only when that element changes, so moving within it neither restarts the delay nor
    // shifts the anchor.
    int32_t hoverId = 0;
    for (const UIElement& element : canvas.elements) {
        if (element.visible && element.enabled && !element.tooltipText.empty() &&
            Contains(element.layoutRect, px, py)) {
            hoverId = element.id;
            break;
        }
    }
    if (hoverId != tooltipElementId) {
        tooltipElementId = hoverId;
        tooltipTimer = 0.0f;
        tooltipAnchor = Math::Vector2(px, py);
    }

    // Runs after the click handling, so a field that gained focus from this frame's click receives
    // this frame's keys too.
    if (UIElement* focused = Find(canvas, canvas.focusedElementId);
        focused != nullptr && focused->type == UIElementType::TextInput && focused->enabled) {
        HandleTextEditing(*focused);
    }

    // Resting on one element for dwellTime focuses and activates it. With dwellTime 1.0 and frames
    // of 0.25, the first frame sets the target and the fourth after it activates. Clearing the id
    // afterwards makes the next frame start over, so another activation needs the full time again.
    if (dwellEnabled) {
        if (hoverTarget != 0 && hoverTarget == dwellElementId) {
            dwellTimer += io.DeltaTime;
            if (dwellTimer >= dwellTime) {
                BuildAnnouncement(canvas, hoverTarget);
                ActivateFocused(canvas);
                dwellTimer = 0.0f;
                dwellElementId = 0;
            }
        } else {
            dwellElementId = hoverTarget;
            dwellTimer = 0.0f;
        }
    }
}

void UICanvasSystem::HandleTextEditing(UIElement& element)
{
    const ImGuiIO& io = ImGui::GetIO();
    std::string& text = element.inputText;
    const auto length = [&text] { return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)); };
    // The text may have been changed since the last edit, so the cursor is brought back inside it
    // before anything indexes with it.
    element.cursorIndex = std::clamp(element.cursorIndex, 0, length());
    // An anchor of -1 means no selection, and an anchor equal to the cursor is an empty one.
    const auto hasSelection = [&element] {
        return element.selectionAnchor >= 0 && element.selectionAnchor != element.cursorIndex;
    };
    // The anchor can lie on either side of the cursor, so both ends are ordered and clamped first.
    // In "hello" with anchor 1 and cursor 4 this removes "ell", leaving "ho" with the cursor at 1.
    const auto deleteSelection = [&] {
        const int32_t low = std::clamp(std::min(element.cursorIndex, element.selectionAnchor), 0, length());
        const int32_t high = std::clamp(std::max(element.cursorIndex, element.selectionAnchor), 0, length());
        text.erase(static_cast<size_t>(low), static_cast<size_t>(high - low));
        element.cursorIndex = low;
        element.selectionAnchor = -1;
    };

    for (const ImWchar character : io.InputQueueCharacters) {
        // Only printable ASCII gets in, so each typed character takes one byte and matches the
        // cursor's single-byte steps.
        if (character < 32 || character > 126) {
            continue;
        }
        if (hasSelection()) {
            deleteSelection();
        }
        text.insert(static_cast<size_t>(element.cursorIndex), 1, static_cast<char>(character));
        element.cursorIndex += 1;
        // Restarting the blink cycle keeps the caret visible right after an edit or a move.
        caretTimer = 0.0f;
    }
    if (Pressed(ImGuiKey_Backspace)) {
        if (hasSelection()) {
            deleteSelection();
        } else if (element.cursorIndex > 0) {
            text.erase(static_cast<size_t>(element.cursorIndex - 1), 1);
            element.cursorIndex -= 1;
        }
        caretTimer = 0.0f;
    }
    if (Pressed(ImGuiKey_Delete)) {
        if (hasSelection()) {
            deleteSelection();
        } else if (element.cursorIndex < length()) {
            text.erase(static_cast<size_t>(element.cursorIndex), 1);
        }
        caretTimer = 0.0f;
    }
    const bool shift = io.KeyShift;
    for (const ImGuiKey key : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_Home, ImGuiKey_End}) {
        if (!Pressed(key)) {
            continue;
        }
        // The anchor is set before the cursor moves, so the selection covers the move: Shift+Left
        // from 3 gives anchor 3 and cursor 2. An existing anchor stays put, which lets further
        // moves extend the selection; moving without Shift drops it.
        if (!shift) {
            element.selectionAnchor = -1;
        } else if (element.selectionAnchor == -1) {
            element.selectionAnchor = element.cursorIndex;
        }
        switch (key) {
        case ImGuiKey_LeftArrow: element.cursorIndex = std::max(0, element.cursorIndex - 1); break;
        case ImGuiKey_RightArrow: element.cursorIndex = std::min(length(), element.cursorIndex + 1); break;
        case ImGuiKey_Home: element.cursorIndex = 0; break;
        default: element.cursorIndex = length(); break;
        }
        caretTimer = 0.0f;
    }
    if (io.KeyCtrl && Pressed(ImGuiKey_A)) {
        element.selectionAnchor = 0;
        element.cursorIndex = length();
    }
    if (Pressed(ImGuiKey_Enter)) {
        Fire(element, element.onSubmitEvent, 0.0f, 0, false, element.inputText);
    }
}

// Switch scanning, when enabled, replaces Tab and arrow navigation completely. Otherwise a focus
// move comes first, then a slider step, then activation, and at most one of them happens per call.
void UICanvasSystem::HandleNavigation(UICanvasComponent& canvas, float dt)
{
    const bool activate = Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_Space) || Pressed(ImGuiKey_GamepadFaceDown);
    if (switchScanEnabled) {
        if (reducedMotion) {
            scanPulsePhase = 0.0f;
        } else {
            scanPulsePhase += 4.0f * dt;
            if (scanPulsePhase > 6.2832f) {
                scanPulsePhase -= 6.2832f;
            }
        }
        scanTimer += dt;
        if (scanTimer >= scanInterval) {
            // Subtracting the interval instead of zeroing the timer carries the excess over, so
            // the pace stays even: 1.02 against an interval of 1.0 leaves 0.02.
            scanTimer -= scanInterval;
            const std::vector<UIElement*> focusList = CollectFocusable(canvas);
            if (!focusList.empty()) {
                const int count = static_cast<int>(focusList.size());
                // The double modulo gives a valid index even if the list shrank or the stored
                // index is negative: index 5 with 3 elements left becomes 6 % 3 = 0.
                scanIndex = ((scanIndex + 1) % count + count) % count;
                const UIElement& scanned = *focusList[static_cast<size_t>(scanIndex)];
                // Focus is set directly instead of through BuildAnnouncement, so each scan step
                // speaks the short text, even when a single element is scanned over and over.
                canvas.focusedElementId = scanned.id;
                if (announce) {
                    announce(ScanText(scanned));
                }
            }
        }
        if (activate) {
            ActivateFocused(canvas);
        }
        return;
    }

    const bool tab = Pressed(ImGuiKey_Tab);
    const bool shift = ImGui::GetIO().KeyShift;
    bool forward = Pressed(ImGuiKey_DownArrow) || Pressed(ImGuiKey_GamepadDpadDown);
    bool backward = Pressed(ImGuiKey_UpArrow) || Pressed(ImGuiKey_GamepadDpadUp);
    const bool right = Pressed(ImGuiKey_RightArrow) || Pressed(ImGuiKey_GamepadDpadRight);
    const bool left = Pressed(ImGuiKey_LeftArrow) || Pressed(ImGuiKey_GamepadDpadLeft);

    const bool downHeld = ImGui::IsKeyDown(ImGuiKey_DownArrow) || ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown);
    const bool upHeld = ImGui::IsKeyDown(ImGuiKey_UpArrow) || ImGui::IsKeyDown(ImGuiKey_GamepadDpadUp);
    if (downHeld || upHeld) {
        navRepeatTimer += dt;
        // After 0.4 seconds of holding, a move repeats in the frame that crosses each further 0.1.
        // With dt 0.016, a timer of 0.51 leaves a remainder of 0.01 and moves, while the next
        // frame's 0.026 does not.
        if (navRepeatTimer > 0.4f && std::fmod(navRepeatTimer - 0.4f, 0.1f) < dt) {
            forward = forward || downHeld;
            backward = backward || upHeld;
        }
    } else {
        navRepeatTimer = 0.0f;
    }
    if (tab) {
        (shift ? backward : forward) = true;
    }

    if (!forward && !backward) {
        // Left and right act only on a focused slider; with any other focus they fall through to
        // the activation check. Right wins if both are pressed.
        if (left || right) {
            if (UIElement* focused = Find(canvas, canvas.focusedElementId);
                focused != nullptr && focused->type == UIElementType::Slider) {
                StepSlider(*focused, right ? 1 : -1);
                return;
            }
        }
        if (activate && canvas.focusedElementId != 0) {
            ActivateFocused(canvas);
        }
        return;
    }

    const std::vector<UIElement*> focusList = CollectFocusable(canvas);
    if (focusList.empty()) {
        return;
    }
    const int count = static_cast<int>(focusList.size());
    // Stays -1 when the focused element is not in the list, so moving forward then starts at the
    // first entry and moving backward at the last.
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (focusList[static_cast<size_t>(i)]->id == canvas.focusedElementId) {
            current = i;
            break;
        }
    }
    // Wraps at both ends: with 4 entries, forward from 3 goes to 0 and backward from 0 goes to 3.
    // Forward wins if both directions are set.
    const int target = forward ? (current + 1) % count : (current <= 0 ? count - 1 : current - 1);
    BuildAnnouncement(canvas, focusList[static_cast<size_t>(target)]->id);
}

// Performs for keys, scanning and dwell what a click does for buttons, checkboxes, toggles and
// dropdowns. A radio group has no pointer position to use, so it advances by one option instead.
void UICanvasSystem::ActivateFocused(UICanvasComponent& canvas)
{
    UIElement* element = Find(canvas, canvas.focusedElementId);
    if (element == nullptr || !element->enabled) {
        return;
    }
    switch (element->type) {
    case UIElementType::Button: Fire(*element, element->onClickEvent, 0.0f, 0, false, element->text); break;
    case UIElementType::Checkbox:
    case UIElementType::Toggle:
        element->checked = !element->checked;
        Fire(*element, element->onValueChangedEvent, 0.0f, 0, element->checked, {});
        break;
    case UIElementType::Dropdown: ToggleDropdown(canvas, *element); break;
    case UIElementType::RadioGroup:
        if (!element->options.empty()) {
            const int64_t count = static_cast<int64_t>(element->options.size());
            // Moves to the next option and wraps: with 3 options, 2 goes to 0, and an unset -1
            // also goes to 0. The 64-bit arithmetic keeps the increment from overflowing.
            const int64_t next = ((static_cast<int64_t>(element->selectedOption) + 1) % count + count) % count;
            element->selectedOption = static_cast<int32_t>(next);
            Fire(*element, element->onValueChangedEvent, 0.0f, element->selectedOption, false,
                 element->options[static_cast<size_t>(next)]);
        }
        break;
    // Text fields land here, so Enter, which HandleTextEditing already turns into a submit event,
    // does not trigger a second action.
    default: break;
    }
}

void UICanvasSystem::StepSlider(UIElement& element, int direction)
{
    // One step is 5% of the range: on a 0 to 200 slider that is 10, and from 195 a step up stops
    // at 200. At the end of the range the value stays the same and no event fires.
    float value = element.sliderValue + (element.sliderMax - element.sliderMin) * 0.05f * static_cast<float>(direction);
    value = std::min(value, element.sliderMax);
    // Applied after the upper limit, so the minimum wins if the two limits are reversed, a case
    // where std::clamp would be undefined.
    value = std::max(value, element.sliderMin);
    if (value == element.sliderValue) {
        return;
    }
    element.sliderValue = value;
    Fire(element, element.onValueChangedEvent, value, 0, false, {});
}

// A negative element size selects the theme size; 0 counts as a set size and is raised to 1 by the
// clamp. Size 18 at uiScale 1.5 gives 27. Hit testing of list and dropdown rows uses this result,
// so a change here also moves which row a click selects.
float UICanvasSystem::FontSize(const UIElement& element, float themeSize) const
{
    const float size = (element.fontSize >= 0.0f ? element.fontSize : themeSize) * uiScale;
    // Glyphs are baked at the size asked for: a scene's huge or broken size must not reach the atlas.
    return std::isfinite(size) ? std::clamp(size, 1.0f, 512.0f) : 16.0f;
}

} // namespace Orvek::GUI
