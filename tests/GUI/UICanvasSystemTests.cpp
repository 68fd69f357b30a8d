/*
 * Exercises the canvas UI from layout to input, drawing, spoken announcements and events. Layout
 * tests call the layout functions and read layoutRect, where z and w hold width and height. Input
 * and drawing tests use Fixture: a canvas is built locally, stored in the world with Add, then
 * driven by simulated input whose frames call Render. Results are read from the stored component,
 * from the recorded events and spoken texts, or from the foreground draw list by colour. Element
 * ids count from 1 in order of adding, so literal ids in the tests depend on that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "GUI/GuiColour.h"
#include "GUI/UICanvasSystem.h"
#include "Support/HeadlessGui.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using namespace Orvek::GUI;
using Orvek::Testing::HeadlessGui;

// Shapes are looked up by their exact packed colour, so expected colours go through PackColour to
// become one 32-bit value.
ImU32 Packed(const Math::Vector3& rgb, float alpha) { return PackColour(rgb.x, rgb.y, rgb.z, alpha); }

// A canvas at design size 1280 x 720, so offsets are screen pixels on the harness's display.
UICanvasComponent Canvas()
{
    UICanvasComponent canvas;
    canvas.designWidth = 1280.0f;
    canvas.designHeight = 720.0f;
    return canvas;
}

// An element pinned to the screen's top left at (x, y) with size (w, h).
UIElement& Place(UICanvasComponent& canvas, UIElementType type, float x, float y, float w, float h, int32_t parent = 0)
{
    const int32_t id = canvas.AddElement(type, "e" + std::to_string(canvas.nextElementId), parent);
    // The tests finish with each returned reference before they add the next element, so none
    // relies on a reference staying valid while the canvas grows.
    UIElement& element = *canvas.FindElement(id);
    // With both anchors on the same corner the four offsets act as plain edges: x 10 and w 100
    // give left 10 and right 110.
    element.anchorMin = element.anchorMax = {0.0f, 0.0f};
    element.offsetLeft = x;
    element.offsetRight = x + w;
    element.offsetTop = y;
    element.offsetBottom = y + h;
    return element;
}

// Bundles the headless GUI, a world with one entity and the canvas system, and records what the
// system reports. The entity is created from world in its initializer, so world has to be declared
// before it. The callbacks capture this, so a Fixture must not be copied or moved once built.
struct Fixture {
    HeadlessGui gui;
    ECS::World world;
    ECS::Entity entity = world.CreateEntity();
    UICanvasSystem system;
    std::vector<UIEvent> events;
    std::vector<std::string> spoken;

    Fixture()
    {
        system.announce = [this](const std::string& text) { spoken.push_back(text); };
    }
    // The world stores its own component, so later changes to the local canvas have no effect;
    // tests read and change the stored one through Get or the returned reference.
    UICanvasComponent& Add(const UICanvasComponent& canvas) { return *world.AddComponent(entity, canvas); }
    UICanvasComponent& Get() { return *world.GetComponent<UICanvasComponent>(entity); }
    void Listen(const std::string& name)
    {
        // Events of different names go into one list, so their indices also show the order in
        // which they fired.
        system.AddEventHandler(name, [this](const UIEvent& event) { events.push_back(event); });
    }
    // Returns the drawing as a callable because the input helpers run it inside their own frames.
    // The time step is captured by value, so each callable keeps the one it was made with.
    std::function<void()> Draw(float dt = 1.0f / 60.0f)
    {
        return [this, dt] { system.Render(&world, 1280.0f, 720.0f, dt); };
    }
};

TEST(UICanvasLayoutTest, RectsFromAnchorsOffsetsPivotAndScale)
{
    struct Case {
        const char* name;
        Math::Vector2 anchorMin, anchorMax, pivot;
        float left, right, top, bottom;
        Math::Vector4 parent;
        float scale;
        Math::Vector4 expected;
    };
    // Stretching adds each scaled offset to its anchor's edge: an inset of 10 on 1280 gives x 10
    // and width 1270 - 10 = 1260. With equal anchors and no positive width, the offsets describe a
    // size instead: -50 and -150 give 50 + 150 = 200, and the pivot of 0.5 puts x at 640 - 100 =
    // 540. Scale touches offsets but not anchors: 100 and 300 at 0.5 become 50 and 150.
    const Case cases[] = {
        {"default element sits at the centre with no size",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         0,
         0,
         0,
         0,
         {0, 0, 1280, 720},
         1.0f,
         {640, 360, 0, 0}},
        {"stretch with insets",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         10,
         -10,
         10,
         -10,
         {0, 0, 1280, 720},
         1.0f,
         {10, 10, 1260, 700}},
        {"right edge left of the left: size and pivot",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         -50,
         -150,
         0,
         0,
         {0, 0, 1280, 720},
         1.0f,
         {540, 360, 200, 0}},
        {"width exactly 0 with offsets: size and pivot",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         -80,
         -80,
         -20,
         -20,
         {0, 0, 1280, 720},
         1.0f,
         {560, 340, 160, 40}},
        {"offsets scale, anchors do not",
         {0, 0},
         {0, 0},
         {0, 0},
         100,
         300,
         50,
         150,
         {0, 0, 960, 1080},
         0.5f,
         {50, 25, 100, 50}},
        {"negative height kept in stretch mode",
         {0, 0},
         {1, 0},
         {0.5f, 0.5f},
         0,
         0,
         20,
         0,
         {10, 10, 100, 100},
         1.0f,
         {10, 30, 100, -20}},
        {"pivot at the top left",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         -10,
         -10,
         -5,
         -5,
         {0, 0, 100, 100},
         1.0f,
         {50, 50, 20, 10}},
    };
    for (const Case& c : cases) {
        UIElement element;
        element.anchorMin = c.anchorMin;
        element.anchorMax = c.anchorMax;
        element.pivot = c.pivot;
        element.offsetLeft = c.left;
        element.offsetRight = c.right;
        element.offsetTop = c.top;
        element.offsetBottom = c.bottom;
        // The result is written into the element itself, against the parent rect passed in; no
        // canvas is needed.
        UICanvasSystem::LayoutElement(element, c.parent, c.scale);
        EXPECT_FLOAT_EQ(element.layoutRect.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(element.layoutRect.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(element.layoutRect.z, c.expected.z) << c.name;
        EXPECT_FLOAT_EQ(element.layoutRect.w, c.expected.w) << c.name;
    }
}

TEST(UICanvasLayoutTest, CanvasScaleChildrenAgainstParentsAndMissingParents)
{
    UICanvasSystem system;
    UICanvasComponent canvas; // 1920 x 1080 design
    const int32_t panel = canvas.AddElement(UIElementType::Panel, "panel", 0);
    const int32_t button = canvas.AddElement(UIElementType::Button, "button", panel);
    const int32_t orphan = canvas.AddElement(UIElementType::Label, "orphan", 99);
    // AddElement also enters the new id in its parent's childIds. A parent id that matches no
    // element is kept as given and links to nothing.
    EXPECT_EQ(canvas.FindElement(panel)->childIds, std::vector<int32_t>{button});
    EXPECT_EQ(canvas.FindElement(orphan)->parentId, 99);

    // The smaller ratio wins: 960 / 1920 = 0.5 against 1080 / 1080 = 1.
    system.LayoutCanvas(canvas, 960.0f, 1080.0f); // scale 0.5
    const Math::Vector4 p = canvas.FindElement(panel)->layoutRect;
    EXPECT_FLOAT_EQ(p.z, 100.0f); // 200 x 120 halved
    EXPECT_FLOAT_EQ(p.w, 60.0f);
    // Centred on the screen: 480 minus half of the width of 100.
    EXPECT_FLOAT_EQ(p.x, 430.0f);
    const Math::Vector4 b = canvas.FindElement(button)->layoutRect;
    EXPECT_FLOAT_EQ(b.z, 80.0f);
    // The button is 160 wide before scaling, so 80 here, and is centred on its parent panel: 430 +
    // 50 - 40 = 440.
    EXPECT_FLOAT_EQ(b.x, p.x + p.z / 2 - 40.0f);
    // Layout starts at the elements without a parent and follows the children, so an element whose
    // parent does not exist is not reached and keeps its zero rect.
    EXPECT_FLOAT_EQ(canvas.FindElement(orphan)->layoutRect.z, 0.0f);

    // In this mode the design size no longer shrinks the elements, and the panel gets its full
    // 200.
    canvas.scaleMode = 1;
    system.LayoutCanvas(canvas, 960.0f, 1080.0f);
    EXPECT_FLOAT_EQ(canvas.FindElement(panel)->layoutRect.z, 200.0f);

    // A zero design size leaves every rect as it was.
    canvas.designWidth = 0.0f;
    system.LayoutCanvas(canvas, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(canvas.FindElement(panel)->layoutRect.z, 200.0f);
}

TEST(UICanvasLayoutTest, AddElementHalfSizesAndFocusOrder)
{
    struct Size {
        UIElementType type;
        float width, height;
    };
    const Size sizes[] = {{UIElementType::Button, 160, 40},      {UIElementType::Label, 200, 24},
                          {UIElementType::Checkbox, 24, 24},     {UIElementType::Toggle, 24, 24},
                          {UIElementType::ProgressBar, 200, 20}, {UIElementType::Slider, 200, 20},
                          {UIElementType::Panel, 200, 120},      {UIElementType::ListView, 200, 120}};
    UICanvasSystem system;
    for (const Size& size : sizes) {
        UICanvasComponent canvas;
        canvas.AddElement(size.type, "x", 0);
        // The screen equals the default design size, so the scale is 1 and the rects show the
        // sizes AddElement gave.
        system.LayoutCanvas(canvas, 1920.0f, 1080.0f);
        EXPECT_FLOAT_EQ(canvas.elements[0].layoutRect.z, size.width) << int(size.type);
        EXPECT_FLOAT_EQ(canvas.elements[0].layoutRect.w, size.height) << int(size.type);
    }

    UICanvasComponent canvas;
    for (const int order : {3, 0, 1, -2, 0}) {
        // Ids start at 1 and elements are stored in order of adding, so the index is the id minus
        // 1.
        canvas.elements[canvas.AddElement(UIElementType::Button, "b", 0) - 1].tabOrder = order;
    }
    canvas.AddElement(UIElementType::Label, "not focusable kind", 0);
    std::vector<int32_t> ids;
    for (const UIElement* element : UICanvasSystem::CollectFocusable(canvas)) {
        ids.push_back(element->id);
    }
    // Positive tab orders come first, from low to high: id 3 with order 1, then id 1 with order 3.
    // The elements with 0 or a negative order follow in order of adding, so -2 does not move id 4
    // ahead of id 2. The label is left out.
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 1, 2, 4, 5}));
}

TEST(UICanvasInputTest, ClicksPerElementType)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& button = Place(canvas, UIElementType::Button, 10, 10, 100, 40);
    button.onClickEvent = "click";
    button.text = "Go";
    UIElement& check = Place(canvas, UIElementType::Checkbox, 10, 100, 24, 24);
    check.onValueChangedEvent = "check";
    UIElement& radio = Place(canvas, UIElementType::RadioGroup, 200, 10, 100, 90);
    radio.options = {"A", "B", "C"};
    radio.onValueChangedEvent = "radio";
    UIElement& slider = Place(canvas, UIElementType::Slider, 200, 200, 100, 20);
    slider.onValueChangedEvent = "slide";
    UIElement& flat = Place(canvas, UIElementType::Slider, 200, 300, 100, 20);
    // A range without width would make the slider's value a division by zero; the expected result
    // is the minimum, 2.
    flat.sliderMin = flat.sliderMax = 2.0f;
    flat.onValueChangedEvent = "flat";
    for (const char* name : {"click", "check", "radio", "slide", "flat"}) {
        f.Listen(name);
    }
    f.Add(canvas);

    f.gui.Click(50, 30, f.Draw());
    f.gui.Click(20, 110, f.Draw());
    // Three options share a height of 90, so a row is 30 high: (75 - 10) / 30 is a little over 2.
    f.gui.Click(250, 75, f.Draw());  // row 2
    f.gui.Click(250, 15, f.Draw());  // row 0
    f.gui.Click(250, 15, f.Draw());  // same row again: nothing
    // The value follows the pointer across the width: (275 - 200) / 100 = 0.75.
    f.gui.Click(275, 210, f.Draw()); // three quarters
    f.gui.Click(250, 310, f.Draw());
    f.gui.Click(280, 310, f.Draw()); // a zero range changes once only

    // Eight clicks give six events, because choosing the selected radio row again and setting the
    // flat slider to the value it already has fire nothing.
    ASSERT_EQ(f.events.size(), 6u);
    EXPECT_EQ(f.events[0].eventName, "click");
    EXPECT_EQ(f.events[0].stringValue, "Go");
    EXPECT_TRUE(f.events[1].boolValue);
    EXPECT_EQ(f.events[2].intValue, 2);
    EXPECT_EQ(f.events[2].stringValue, "C");
    EXPECT_EQ(f.events[3].intValue, 0);
    EXPECT_FLOAT_EQ(f.events[4].floatValue, 0.75f);
    EXPECT_EQ(f.events[5].eventName, "flat");
    EXPECT_FLOAT_EQ(f.events[5].floatValue, 2.0f);
    EXPECT_TRUE(f.Get().elements[1].checked);
    // The last click on a focusable element took the focus.
    EXPECT_EQ(f.Get().focusedElementId, f.Get().elements[4].id);
}

// A click is not used up by the first element it hits. The point (60, 30) lies in both buttons;
// the one added later is on top and is handled first.
TEST(UICanvasInputTest, OverlappingButtonsBothFireTopmostFirst)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    Place(canvas, UIElementType::Button, 10, 10, 100, 40).onClickEvent = "under";
    Place(canvas, UIElementType::Button, 50, 20, 100, 40).onClickEvent = "over";
    f.Listen("under");
    f.Listen("over");
    f.Add(canvas);
    f.gui.Click(60, 30, f.Draw());
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].eventName, "over");
    EXPECT_EQ(f.events[1].eventName, "under");
}

TEST(UICanvasInputTest, DropdownOpensChoosesAndClosesOnOutsideClick)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& dropdown = Place(canvas, UIElementType::Dropdown, 10, 10, 200, 30);
    dropdown.options = {"Low", "High"};
    dropdown.onValueChangedEvent = "quality";
    f.Listen("quality");
    f.Add(canvas);
    // This reference points into the stored component and stays usable because the test adds no
    // elements or components after it.
    const UIElement& d = f.Get().elements[0];

    f.gui.Click(50, 20, f.Draw());
    EXPECT_TRUE(d.isDropdownOpen);
    // The y of 71 is 29 below the list top, and 29 / 24 falls in row 1, counting from 0.
    f.gui.Click(50, 42 + 24 + 5, f.Draw()); // second row: list top 42, rows of 16 + 8
    EXPECT_FALSE(d.isDropdownOpen);
    EXPECT_EQ(d.selectedOption, 1);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].stringValue, "High");

    f.gui.Click(50, 20, f.Draw());
    // Unlike the radio group, a dropdown reports a choice even when it does not change the
    // selection.
    f.gui.Click(50, 42 + 24 + 5, f.Draw()); // the same row again still fires
    EXPECT_EQ(f.events.size(), 2u);
    f.gui.Click(50, 20, f.Draw());
    f.gui.Click(900, 600, f.Draw());
    EXPECT_FALSE(d.isDropdownOpen);
    // The system keeps the id of the open dropdown apart from the element's own flag, so closing
    // has to clear both.
    EXPECT_EQ(f.system.openDropdownId, 0);
}

TEST(UICanvasInputTest, TextInputTakesPrintableBytesEditsAndSubmits)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& input = Place(canvas, UIElementType::TextInput, 10, 10, 200, 30);
    input.onSubmitEvent = "submit";
    input.cursorIndex = 500; // clamped to the text
    f.Listen("submit");
    // Typed text goes to the focused element, so the input, id 1, gets the focus before the first
    // key.
    f.Add(canvas).focusedElementId = 1;
    const UIElement& e = f.Get().elements[0];

    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the c would become part of \xA9. The two bytes above ASCII and the tab are dropped,
    // which leaves abc.
    f.gui.Type("ab\xC3\xA9"
               "c\t",
               f.Draw());
    EXPECT_EQ(e.inputText, "abc");
    EXPECT_EQ(e.cursorIndex, 3);
    // The cursor moves from 3 to 2, so Backspace removes the b before it.
    f.gui.PressKey(ImGuiKey_LeftArrow, f.Draw());
    f.gui.PressKey(ImGuiKey_Backspace, f.Draw());
    EXPECT_EQ(e.inputText, "ac");
    f.gui.PressKey(ImGuiKey_Home, f.Draw());
    f.gui.PressKey(ImGuiKey_Delete, f.Draw());
    EXPECT_EQ(e.inputText, "c");
    // The modifier is sent separately because it has to stay down while A is pressed; it is
    // released before typing so that x and y arrive as plain text.
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
    f.gui.PressKey(ImGuiKey_A, f.Draw());
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
    f.gui.Type("xy", f.Draw()); // replaces the selection
    EXPECT_EQ(e.inputText, "xy");
    f.gui.PressKey(ImGuiKey_Enter, f.Draw());
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].stringValue, "xy");
}

// Focus starts at 0, meaning none, so the first Tab lands on the first element and the third wraps
// from Two back to One.
TEST(UICanvasInputTest, TabWrapsShiftTabGoesBackAndBothCanvasesSpeak)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    Place(canvas, UIElementType::Button, 10, 10, 100, 40).name = "One";
    Place(canvas, UIElementType::Button, 10, 60, 100, 40).name = "Two";
    f.Add(canvas);
    f.gui.PressKey(ImGuiKey_Tab, f.Draw());
    EXPECT_EQ(f.Get().focusedElementId, 1);
    f.gui.PressKey(ImGuiKey_Tab, f.Draw());
    f.gui.PressKey(ImGuiKey_Tab, f.Draw());
    EXPECT_EQ(f.Get().focusedElementId, 1);
    EXPECT_EQ(f.spoken, (std::vector<std::string>{"One, Button", "Two, Button", "One, Button"}));

    // A second canvas: one press moves both focuses and speaks twice.
    const ECS::Entity other = f.world.CreateEntity();
    UICanvasComponent second = Canvas();
    Place(second, UIElementType::Checkbox, 500, 10, 20, 20).name = "Mute";
    f.world.AddComponent(other, second);
    f.spoken.clear();
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
    f.gui.PressKey(ImGuiKey_Tab, f.Draw());
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
    // Shift+Tab wraps backwards here from One to Two, while the second canvas, which had no focus
    // yet, lands on its single element.
    EXPECT_EQ(f.Get().focusedElementId, 2);
    EXPECT_EQ(f.world.GetComponent<UICanvasComponent>(other)->focusedElementId, 1);
    EXPECT_EQ(f.spoken.size(), 2u);

    // Enter activates the focused checkbox.
    f.world.RemoveComponent<UICanvasComponent>(f.entity);
    // The first canvas is gone by now, so the key press can only reach the checkbox.
    f.gui.PressKey(ImGuiKey_Enter, f.Draw());
    EXPECT_TRUE(f.world.GetComponent<UICanvasComponent>(other)->elements[0].checked);
}

TEST(UICanvasInputTest, SwitchScanningAdvancesWithTheTimeStepAndSpeaksScanText)
{
    Fixture f;
    f.system.switchScanEnabled = true;
    f.system.scanInterval = 0.5f;
    UICanvasComponent canvas = Canvas();
    Place(canvas, UIElementType::Button, 10, 10, 100, 40).name = "Play";
    UIElement& slider = Place(canvas, UIElementType::Slider, 10, 100, 100, 20);
    slider.name = "Volume";
    slider.sliderValue = 0.25f;
    f.Add(canvas);
    // No time passes in this frame, so the focus stays at 0 and nothing is spoken.
    f.gui.Frame(f.Draw(0.0f)); // a time step of 0 freezes scanning
    EXPECT_EQ(f.Get().focusedElementId, 0);
    // Each of these two steps equals the scan interval of 0.5 s, so each moves the focus on by one
    // element and speaks it.
    f.gui.Frame(f.Draw(0.5f));
    f.gui.Frame(f.Draw(0.5f));
    EXPECT_EQ(f.Get().focusedElementId, 2);
    EXPECT_EQ(f.spoken, (std::vector<std::string>{"Play, Button", "Volume, Slider at 25%"}));
}

TEST(UICanvasInputTest, StickyDragHoldsTheSliderOutsideItsRect)
{
    Fixture f;
    f.system.stickyDrag = true;
    UICanvasComponent canvas = Canvas();
    Place(canvas, UIElementType::Slider, 100, 100, 100, 20);
    f.Add(canvas);
    ImGuiIO& io = ImGui::GetIO();
    // ImGui queues input events and applies them when the next frame starts, so they are added
    // before Frame is called.
    io.AddMousePosEvent(150, 110);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    f.gui.Frame(f.Draw());
    EXPECT_TRUE(f.system.dragging);
    io.AddMousePosEvent(180, 400); // far below, still held
    f.gui.Frame(f.Draw());
    // Only the horizontal position counts while the drag is held: (180 - 100) / 100 = 0.8,
    // although the pointer is far below the slider.
    EXPECT_FLOAT_EQ(f.Get().elements[0].sliderValue, 0.8f);
    EXPECT_TRUE(f.Get().elements[0].held);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    f.gui.Frame(f.Draw());
    EXPECT_FALSE(f.system.dragging);
}

// Idle, the button uses its own bgColor; hovered, pressed and disabled replace it with theme
// colours. The canvas keeps its default theme, so a default UITheme gives the expected values.
TEST(UICanvasDrawingTest, ButtonFillFollowsItsState)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& button = Place(canvas, UIElementType::Button, 100, 100, 160, 40);
    button.bgColor = {1.0f, 0.0f, 0.0f};
    f.Add(canvas);
    const UITheme theme;
    // The pointer is parked away from the button first, so the first frame shows the idle state.
    ImGui::GetIO().AddMousePosEvent(900, 600);
    f.gui.Frame(f.Draw());
    auto box = HeadlessGui::Foreground(Packed({1.0f, 0.0f, 0.0f}, 1.0f));
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->x0, 100.0f);
    EXPECT_FLOAT_EQ(box->Width(), 160.0f);

    ImGui::GetIO().AddMousePosEvent(150, 120);
    f.gui.Frame(f.Draw());
    EXPECT_FALSE(HeadlessGui::Foreground(Packed({1.0f, 0.0f, 0.0f}, 1.0f)));
    EXPECT_TRUE(HeadlessGui::Foreground(Packed(theme.buttonHovered, 1.0f)));
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    f.gui.Frame(f.Draw());
    EXPECT_TRUE(HeadlessGui::Foreground(Packed(theme.buttonPressed, 1.0f)));
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    // The pointer still rests on the button, so this also shows that disabled takes precedence
    // over hovered.
    f.Get().elements[0].enabled = false;
    f.gui.Frame(f.Draw());
    EXPECT_TRUE(HeadlessGui::Foreground(Packed(theme.buttonDisabled, 1.0f)));
}

TEST(UICanvasDrawingTest, ProgressFillIsClampedAndTheFocusRingSurroundsTheElement)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& full = Place(canvas, UIElementType::ProgressBar, 100, 100, 200, 20);
    full.progressValue = 1.5f;
    full.progressFillColor = {1.0f, 0.0f, 0.0f};
    UIElement& empty = Place(canvas, UIElementType::ProgressBar, 100, 200, 200, 20);
    empty.progressValue = -0.2f;
    empty.progressFillColor = {0.0f, 1.0f, 0.0f};
    Place(canvas, UIElementType::Button, 400, 100, 160, 40).focusColor = {1.0f, 1.0f, 0.0f};
    // Id 3 is the button, the third element placed; the ring is drawn around the element that
    // holds the focus.
    f.Add(canvas).focusedElementId = 3;
    f.gui.Frame(f.Draw());
    const auto fill = HeadlessGui::Foreground(Packed({1.0f, 0.0f, 0.0f}, 1.0f));
    ASSERT_TRUE(fill);
    // A progress of 1.5 is cut to 1 and fills the 200 exactly, and -0.2 is cut to 0, which leaves
    // no fill at all.
    EXPECT_FLOAT_EQ(fill->Width(), 200.0f);
    EXPECT_FALSE(HeadlessGui::Foreground(Packed({0.0f, 1.0f, 0.0f}, 1.0f)));
    const auto ring = HeadlessGui::Foreground(Packed({1.0f, 1.0f, 0.0f}, 0.85f));
    ASSERT_TRUE(ring);
    // The button spans x 400 to 560, so the ring must reach past both sides rather than cover the
    // edge.
    EXPECT_LT(ring->x0, 400.0f);
    EXPECT_GT(ring->x1, 560.0f);
}

TEST(UICanvasDrawingTest, TooltipNearTheBottomRightOpensAboveAndLeft)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& label = Place(canvas, UIElementType::Label, 1200, 680, 80, 40);
    label.tooltipText = "Hint";
    // A delay of 0 lets the test see the tooltip without having to pass hovering time.
    label.tooltipDelay = 0.0f;
    f.Add(canvas);
    ImGui::GetIO().AddMousePosEvent(1270, 710);
    f.gui.Frame(f.Draw());
    f.gui.Frame(f.Draw());
    const UITheme theme;
    const auto box = HeadlessGui::Foreground(
        Packed({theme.surface.x + 0.05f, theme.surface.y + 0.05f, theme.surface.z + 0.05f}, 0.95f));
    ASSERT_TRUE(box);
    // The pointer is 10 pixels from both screen edges, so a box opening to the lower right would
    // leave the screen; it has to end before x 1280 and above the pointer.
    EXPECT_LT(box->x1, 1280.0f);
    EXPECT_LT(box->y1, 710.0f);
}

// Scroll areas and tab groups draw their outline only when the resolved border width is above 0, like panels.
TEST(UICanvasDrawingTest, ContainerOutlinesOfWidthZeroAreNotDrawn)
{
    struct Case {
        UIElementType type;
        float alpha; ///< the drawer's outline alpha
        float ownWidth;
        float themeWidth;
        bool drawn;
    };
    // A negative own width means that the theme decides: -1 draws with a theme width of 1 and not
    // with 0. An own width of 0 is a real setting and turns the outline off even when the theme
    // has 1.
    const Case cases[] = {
        {UIElementType::ScrollArea, 0.5f, 0.0f, 1.0f, false}, {UIElementType::ScrollArea, 0.5f, -1.0f, 0.0f, false},
        {UIElementType::ScrollArea, 0.5f, 2.0f, 0.0f, true},  {UIElementType::ScrollArea, 0.5f, -1.0f, 1.0f, true},
        {UIElementType::TabGroup, 0.4f, 0.0f, 1.0f, false},   {UIElementType::TabGroup, 0.4f, -1.0f, 0.0f, false},
        {UIElementType::TabGroup, 0.4f, 2.0f, 0.0f, true},    {UIElementType::TabGroup, 0.4f, -1.0f, 1.0f, true},
    };
    const Math::Vector3 magenta{1.0f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type == UIElementType::ScrollArea ? "scroll area" : "tab group") + " own width " +
                     std::to_string(c.ownWidth) + ", theme " + std::to_string(c.themeWidth));
        Fixture f;
        UICanvasComponent canvas = Canvas();
        canvas.theme.borderWidth = c.themeWidth;
        UIElement& container = Place(canvas, c.type, 100, 100, 300, 200);
        container.borderColor = magenta;
        container.borderWidth = c.ownWidth;
        Place(canvas, UIElementType::Label, 110, 140, 100, 30, container.id); // a tab group draws only with one
        f.Add(canvas);
        f.gui.Frame(f.Draw());
        // The outline's alpha is part of the packed colour, so a drawer that changes its alpha
        // needs a new value in the table.
        const auto outline = HeadlessGui::Foreground(Packed(magenta, c.alpha));
        EXPECT_EQ(outline.has_value(), c.drawn);
        if (outline) {
            EXPECT_LE(outline->x0, 100.0f);
            EXPECT_GE(outline->x1, 400.0f);
        }
    }
}

TEST(UICanvasDrawingTest, ContainerCyclesDrawWithoutOverflowAndWarnOncePerCanvas)
{
    Fixture f;
    UICanvasComponent canvas = Canvas();
    UIElement& self = Place(canvas, UIElementType::ScrollArea, 10, 10, 200, 200);
    // The scroll area lists itself as a child, the shortest possible cycle; drawing that followed
    // it without a guard would recurse until the stack runs out.
    self.childIds = {self.id};
    const int32_t grid = Place(canvas, UIElementType::Grid, 300, 10, 200, 200).id;
    // Placing the modal under the grid makes it the grid's child, and listing the grid as the
    // modal's child closes a cycle of two.
    Place(canvas, UIElementType::Modal, 300, 10, 200, 200, grid).childIds = {grid};
    f.Add(canvas);
    Orvek::Testing::LogCapture log;
    f.gui.Frame(f.Draw());
    f.gui.Frame(f.Draw());
    // Two cycles drawn over two frames still give one message, because the warning is limited per
    // canvas rather than per element or frame.
    EXPECT_EQ(log.Count("holds itself among its children"), 1u);
    EXPECT_GT(HeadlessGui::ForegroundVertexCount(), 0);
}

TEST(UICanvasAnnouncementTest, SpokenTextPerElement)
{
    UICanvasComponent canvas;
    const int32_t panel = canvas.AddElement(UIElementType::Panel, "Options", 0);
    const int32_t unnamed = canvas.AddElement(UIElementType::Panel, "", 0);
    struct Case {
        UIElementType type;
        const char* label;
        int32_t parent;
        std::function<void(UIElement&)> set;
        const char* expected;
    };
    // A container is added to the text only if it has a name: the button under the unnamed panel
    // gets no ending, the radio group gets ", in Options". Progress is spoken as stored, so 1.5
    // gives 150% although the drawn bar stops at full. A slider without a range reads 0% rather
    // than dividing by zero, and list items count from 1, so index 2 is item 3.
    const Case cases[] = {
        {UIElementType::Button, "Play", unnamed, [](UIElement& e) { e.text = "Start"; }, "Play: Start, Button"},
        {UIElementType::Label, "Score", 0, [](UIElement& e) { e.text = "10"; }, "Score: 10"},
        {UIElementType::ProgressBar, "Load", 0, [](UIElement& e) { e.progressValue = 1.5f; },
         "Load, ProgressBar at 150%"},
        {UIElementType::Slider, "Vol", 0, [](UIElement& e) { e.sliderValue = 0.25f; }, "Vol, Slider at 25%"},
        {UIElementType::Slider, "Flat", 0, [](UIElement& e) { e.sliderMin = e.sliderMax = 1.0f; },
         "Flat, Slider at 0%"},
        {UIElementType::Checkbox, "Mute", 0, [](UIElement& e) { e.checked = true; }, "Mute, Checkbox checked"},
        {UIElementType::Toggle, "Fast", 0, [](UIElement&) {}, "Fast, Toggle off"},
        {UIElementType::Dropdown, "Res", 0, [](UIElement& e) { e.options = {"720p"}; }, "Res: 720p, Dropdown"},
        {UIElementType::Dropdown, "None", 0, [](UIElement&) {}, "None, Dropdown"},
        {UIElementType::TextInput, "Name", 0, [](UIElement& e) { e.inputText = "Ann"; }, "Name: Ann, Text field"},
        {UIElementType::RadioGroup, "Difficulty", panel,
         [](UIElement& e) {
             e.options = {"Easy", "Normal"};
             e.selectedOption = 1;
         },
         "Difficulty: Normal selected, Radio group, in Options"},
        {UIElementType::ListView, "Saves", 0, [](UIElement& e) { e.listSelectedIndex = 2; },
         "Saves, List view, item 3 selected"},
    };
    for (const Case& c : cases) {
        const int32_t id = canvas.AddElement(c.type, "name", c.parent);
        UIElement& element = *canvas.FindElement(id);
        element.accessibleLabel = c.label;
        c.set(element);
        EXPECT_EQ(UICanvasSystem::AnnouncementText(canvas, element), c.expected);
    }

    UICanvasSystem system;
    std::vector<std::string> spoken;
    system.announce = [&spoken](const std::string& text) { spoken.push_back(text); };
    // Id 3 is the Play button, the first element added after the two panels.
    system.BuildAnnouncement(canvas, 3);
    system.BuildAnnouncement(canvas, 3); // already focused: silent
    system.BuildAnnouncement(canvas, 999);
    // An id without an element still becomes the focus, but there is no text to speak, so the
    // count stays at 1.
    EXPECT_EQ(canvas.focusedElementId, 999);
    EXPECT_EQ(spoken.size(), 1u);
}

TEST(UICanvasEventTest, HandlersMatchNamesExactlyInRegistrationOrder)
{
    UICanvasSystem system;
    std::vector<int> calls;
    system.AddEventHandler("Go", [&calls](const UIEvent&) { calls.push_back(1); });
    system.AddEventHandler("Go", [&calls](const UIEvent&) { calls.push_back(2); });
    const int32_t removed = system.AddEventHandler("Go", [&calls](const UIEvent&) { calls.push_back(3); });
    system.AddEventHandler("go", [&calls](const UIEvent&) { calls.push_back(4); });
    // Handlers are removed by the id that AddEventHandler returned, so the other two under the
    // same name stay.
    system.RemoveEventHandler(removed);
    UIEvent event;
    event.eventName = "Go";
    system.DispatchEvent(event);
    // An event with an empty name reaches no handler here, so the second dispatch adds nothing to
    // calls.
    event.eventName.clear();
    system.DispatchEvent(event);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

} // namespace
