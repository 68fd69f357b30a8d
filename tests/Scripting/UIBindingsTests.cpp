/*
 * Drives a UI canvas from scripts and checks both what the scripts read back and what the elements
 * hold. The fixture builds one entity with a canvas of three elements and one entity without a
 * canvas, then hands its world to the host. Run puts both ids in front of a script body as M and
 * B, and Element looks up the same canvas from the C++ side. Localisation comes through its own
 * function table in the services, so it is tested with the world taken away.
 */
#include <string>
#include <vector>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsUI.h"

namespace Orvek::Scripting {
namespace {

using Testing::TraceLog;

class UIBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the services filled in below belong to the host it sets up.
        ScriptFixture::SetUp();
        menu = world.CreateEntity();
        GUI::UICanvasComponent canvas;
        // The scripts below address the elements by id in the order they are added: button 1,
        // slider 2, image 3.
        canvas.AddElement(GUI::UIElementType::Button, "Play", 0);
        const int32_t slider = canvas.AddElement(GUI::UIElementType::Slider, "Volume", 0);
        // Gives the clamp a limit to show: 12 is stored as 10, and -3 as 0.
        canvas.FindElement(slider)->sliderMax = 10.0f;
        canvas.AddElement(GUI::UIElementType::Image, "Logo", 0);
        world.AddComponent(menu, canvas);
        bare = world.CreateEntity();
        host.Services().world = &world;
    }

    void TearDown() override
    {
        // The world is a member of this class and is destroyed before the base part of the
        // fixture, so the host lets go of it here.
        host.Services().world = nullptr;
        host.Services().localization = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs a body with M (the canvas) and B (an entity without one) defined; its Trace lines.
    std::vector<std::string> Run(const std::string& body)
    {
        return RunSnippet("uint64 M = " + std::to_string(menu) + ";\nuint64 B = " + std::to_string(bare) + ";\n" +
                          body);
    }

    // Dereferences both lookups unchecked: the id must exist on the menu's canvas.
    GUI::UIElement& Element(int32_t id) { return *world.GetComponent<GUI::UICanvasComponent>(menu)->FindElement(id); }

    ECS::World world;
    ECS::Entity menu = 0;
    ECS::Entity bare = 0;
};

TEST_F(UIBindingsTest, CallsWriteAndReadTheCanvasAndItsElements)
{
    // Reads and writes alternate so that a trace line shows the state right after the call before
    // it. Writes to element 99 and reads from the entity without a canvas must pass without
    // effect. Focus is the exception: it accepts 42, which no element has.
    const std::vector<std::string> trace = Run(R"(
        UI_SetText(M, 1, "Go");
        Trace(UI_GetText(M, 1));
        Trace("[" + UI_GetText(M, 99) + "][" + UI_GetText(B, 1) + "]");
        UI_SetText(M, 99, "lost");
        UI_SetProgress(M, 1, 1.5);
        Trace("" + UI_GetProgress(M, 1));
        UI_SetProgress(M, 1, -0.2);
        Trace("" + UI_GetProgress(M, 1));
        UI_SetSliderValue(M, 2, 12);
        Trace("" + UI_GetSliderValue(M, 2));
        UI_SetSliderValue(M, 2, -3);
        Trace("" + UI_GetSliderValue(M, 2));
        UI_SetBgColor(M, 1, 0.1, 0.2, 0.3, 2.0);
        UI_SetImageAlpha(M, 3, 4.0);
        UI_SetChecked(M, 1, true);
        Trace(UI_IsChecked(M, 1) ? "checked" : "unchecked");
        UI_SetFocus(M, 42);
        Trace("" + UI_GetFocusedElement(M));
        Trace(UI_IsFocused(M, 42) ? "focused" : "not");
        UI_ClearFocus(M);
        Trace("" + UI_GetFocusedElement(M) + (UI_IsFocused(M, 0) ? " none" : ""));
        Trace(UI_IsCanvasVisible(B) ? "visible" : "no canvas");
        UI_SetCanvasVisible(M, false);
        UI_SetCanvasSortOrder(M, 7);
        UI_SetTabOrder(M, 1, 3);
        UI_SetFocusable(M, 1, false);
        UI_SetElementEnabled(M, 1, false);
        UI_SetElementVisible(M, 3, false);
        Trace(UI_IsElementVisible(M, 3) ? "shown" : "hidden");
        Trace(UI_IsHovered(M, 1) || UI_IsPressed(M, 1) ? "pointer" : "no pointer");
    )");
    // In "0 none", 0 is the focused id once focus is cleared, and asking whether element 0 is
    // focused then answers true.
    EXPECT_EQ(trace, (std::vector<std::string>{"Go", "[][]", "1", "0", "10", "0", "checked", "42", "focused", "0 none",
                                               "no canvas", "hidden", "no pointer"}));
    const auto* canvas = world.GetComponent<GUI::UICanvasComponent>(menu);
    EXPECT_FALSE(canvas->visible);
    EXPECT_EQ(canvas->sortOrder, 7);
    // Background alpha is stored as given, 2.0 included, while image alpha is clamped: 4.0 becomes
    // 1.0 below.
    EXPECT_FLOAT_EQ(Element(1).bgAlpha, 2.0f);
    EXPECT_FLOAT_EQ(Element(1).bgColor.z, 0.3f);
    EXPECT_FLOAT_EQ(Element(3).imageAlpha, 1.0f);
    EXPECT_EQ(Element(1).tabOrder, 3);
    EXPECT_FALSE(Element(1).focusable);
    EXPECT_FALSE(Element(1).enabled);
}

TEST_F(UIBindingsTest, AnImagePathLeavingTheGameIsRefusedAndTheOldOneKept)
{
    Run(R"(UI_SetImagePath(M, 3, "images/logo.png");)");
    EXPECT_EQ(Element(3).imagePath, "images/logo.png");
    // One path climbs out with a parent step, the other is absolute. After either, the earlier
    // path must still be in place, so a refusal changes nothing.
    for (const char* bad : {"../secret.png", "/etc/passwd"}) {
        Run(std::string("UI_SetImagePath(M, 3, \"") + bad + "\");");
        EXPECT_EQ(Element(3).imagePath, "images/logo.png") << bad;
    }
    Run(R"(UI_SetImagePath(M, 3, "");)");
    EXPECT_EQ(Element(3).imagePath, "");
}

TEST_F(UIBindingsTest, LocalisedStringsNeedNoWorld)
{
    host.Services().world = nullptr;
    // The host keeps a pointer to this table until the teardown, after the test body has ended;
    // static storage keeps it alive that long. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    static const LocalizationFunctions kTable = {
        [](const std::string& key) { return key == "hello" ? std::string("bonjour") : key; },
        [](const std::string& key, const std::string& fallback) {
            return key == "hello" ? std::string("bonjour") : fallback;
        },
        nullptr,
        [] { return std::string("fr"); },
        [](const std::string& key) { return key == "hello"; },
    };
    host.Services().localization = &kTable;
    // The table's third entry is null, so Loc_SetLocale has nothing to call and the locale still
    // reads fr. M keeps its number although the world is gone, which makes the last line test the
    // missing world and not a missing id.
    const std::vector<std::string> trace = Run(R"(
        Trace(Loc_Get("hello"));
        Trace(Loc_GetWithFallback("bye", "ciao"));
        Loc_SetLocale("de");
        Trace(Loc_GetLocale());
        Trace(Loc_HasString("hello") && !Loc_HasString("bye") ? "has" : "wrong");
        Trace(UI_IsCanvasVisible(M) ? "visible" : "no world");
    )");
    EXPECT_EQ(trace, (std::vector<std::string>{"bonjour", "ciao", "fr", "has", "no world"}));
}

} // namespace
} // namespace Orvek::Scripting
