/*
 * Checks how HUD widgets turn component values into a bar fraction and what they draw on screen.
 * The first test calls BarFraction directly on a table of values, without any drawing. The other
 * two run Render inside a headless GUI frame and then look shapes up in the foreground draw list
 * by their packed colour. That lookup works because each part of a widget has a colour of its own,
 * so the frame must be finished before the boxes are read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "GUI/HUDWidgetSystem.h"
#include "Support/HeadlessGui.h"
#include "Support/NonFinite.h"

namespace {

using namespace Orvek::ECS;
using Orvek::GUI::HUDWidgetSystem;
using Orvek::Testing::HeadlessGui;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

// Red fill on a blue background, so that the drawing test can tell the two rectangles apart by
// colour alone.
HUDWidgetComponent Bar(HUDWidgetType type)
{
    HUDWidgetComponent widget;
    widget.type = static_cast<uint8_t>(type);
    widget.fillColor = {1.0f, 0.0f, 0.0f};
    widget.bgColor = {0.0f, 0.0f, 1.0f};
    return widget;
}

TEST(HUDWidgetSystemTest, BarFractionsFromTheSourceOrTheWidgetsOwnValues)
{
    struct Case {
        const char* name;
        HUDWidgetType type;
        bool health;   ///< the source has a HealthComponent (current, maximum)
        bool resource; ///< the source has a ResourceComponent (current, maximum)
        float current, maximum;
        float ownCurrent, ownMaximum;
        float expected;
    };
    // The fraction is current over maximum, held between 0 and 1: 150 / 100 gives 1, -5 / 100
    // gives 0. A widget's own maximum of 0 is raised to 0.001, so 0.5 / 0.001 = 500 is cut to 1,
    // while 0 / 0.001 stays 0. A health source with a maximum of 0 is empty instead. Infinity over
    // infinity is not a number and must come out as 0 too.
    const Case cases[] = {
        {"health over its maximum is full", HUDWidgetType::HealthBar, true, false, 150, 100, 0, 1, 1.0f},
        {"negative health is empty", HUDWidgetType::HealthBar, true, false, -5, 100, 1, 1, 0.0f},
        {"health with no maximum", HUDWidgetType::HealthBar, true, false, 50, 0, 1, 1, 0.0f},
        {"resource at a quarter", HUDWidgetType::ResourceBar, false, true, 25, 100, 0, 1, 0.25f},
        {"a health bar ignores a resource", HUDWidgetType::HealthBar, false, true, 25, 100, 0.5f, 1, 0.5f},
        {"own values without a source", HUDWidgetType::ResourceBar, false, false, 0, 0, 3, 4, 0.75f},
        {"own maximum of 0 counts as 0.001", HUDWidgetType::ResourceBar, false, false, 0, 0, 0.5f, 0, 1.0f},
        {"own zero value on a zero maximum", HUDWidgetType::ResourceBar, false, false, 0, 0, 0, 0, 0.0f},
        {"infinite over infinite is empty", HUDWidgetType::HealthBar, true, false, kInf, kInf, 1, 1, 0.0f},
        {"a value that is not a number is empty", HUDWidgetType::ResourceBar, false, false, 0, 0, kNaN, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const Entity entity = world.CreateEntity();
        HUDWidgetComponent widget = Bar(c.type);
        widget.currentValue = c.ownCurrent;
        widget.maxValue = c.ownMaximum;
        // The component is added only when the row asks for it; without a matching one BarFraction
        // uses the widget's own pair, as in the row where a health bar meets a resource and gives
        // 0.5 / 1.
        if (c.health) {
            HealthComponent health;
            health.currentHealth = c.current;
            health.maxHealth = c.maximum;
            world.AddComponent(entity, health);
        }
        if (c.resource) {
            ResourceComponent resource;
            resource.currentValue = c.current;
            resource.maxValue = c.maximum;
            world.AddComponent(entity, resource);
        }
        EXPECT_FLOAT_EQ(HUDWidgetSystem::BarFraction(world, entity, widget), c.expected);
    }
}

TEST(HUDWidgetSystemTest, ABarIsBackgroundFillAndBorderAtItsAnchor)
{
    HeadlessGui gui(1000.0f, 500.0f);
    World world;
    HUDWidgetSystem hud;
    hud.enabled = true;
    const Entity entity = world.CreateEntity();
    HUDWidgetComponent widget = Bar(HUDWidgetType::ResourceBar);
    widget.anchorX = 0.1f;
    widget.anchorY = 0.2f;
    widget.width = 0.3f;
    widget.height = 0.04f;
    widget.currentValue = 0.5f;
    widget.text = "Stamina";
    world.AddComponent(entity, widget);
    gui.Frame([&]() { hud.Render(&world, nullptr, 0.0f, 0.0f, 1000.0f, 500.0f); });

    const auto background = HeadlessGui::Foreground(IM_COL32(0, 0, 255, 180));
    const auto fill = HeadlessGui::Foreground(IM_COL32(255, 0, 0, 255));
    const auto label = HeadlessGui::Foreground(IM_COL32(255, 255, 255, 255));
    ASSERT_TRUE(background && fill && label);
    // Anchors and sizes are fractions of the screen: x 0.1 * 1000 = 100, y 0.2 * 500 = 100, width
    // 0.3 * 1000 = 300 and height 0.04 * 500 = 20. The value 0.5 then fills half of the 300, which
    // is 150.
    EXPECT_NEAR(background->x0, 100.0f, 0.01f);
    EXPECT_NEAR(background->y0, 100.0f, 0.01f);
    EXPECT_NEAR(background->Width(), 300.0f, 0.01f);
    EXPECT_NEAR(background->Height(), 20.0f, 0.01f);
    EXPECT_NEAR(fill->Width(), 150.0f, 0.01f);
    EXPECT_TRUE(HeadlessGui::Foreground(IM_COL32(255, 255, 255, 100)).has_value()); // the border
    EXPECT_GE(label->x0, 104.0f);                                                   // 4 pixels in
    EXPECT_LT(label->x0, 110.0f);

    // Not a number: the background and border stay, the fill is empty.
    world.GetComponent<HUDWidgetComponent>(entity)->currentValue = kNaN;
    gui.Frame([&]() { hud.Render(&world, nullptr, 0.0f, 0.0f, 1000.0f, 500.0f); });
    const auto empty = HeadlessGui::Foreground(IM_COL32(255, 0, 0, 255));
    // Either outcome counts as empty: no fill vertices at all, or a rectangle without width.
    EXPECT_TRUE(!empty || empty->Width() == 0.0f);
    EXPECT_TRUE(HeadlessGui::Foreground(IM_COL32(0, 0, 255, 180)).has_value());
}

TEST(HUDWidgetSystemTest, WhatEachKindDrawsAndWhenNothingIsDrawn)
{
    HeadlessGui gui(800.0f, 600.0f);
    struct Case {
        const char* name;
        uint8_t type;
        bool enabled;
        float width, height;
        bool drawn;
    };
    // Types are given as raw numbers so that values which draw nothing can be tested too. The
    // widget has a label in each row, so a row that draws nothing also proves that its text was
    // held back.
    const Case cases[] = {
        {"crosshair", 4, true, 800, 600, true},        {"type 3", 3, true, 800, 600, false},
        {"type 5", 5, true, 800, 600, false},          {"a zero-sized screen", 4, true, 0, 600, false},
        {"a disabled HUD", 4, false, 800, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        HUDWidgetSystem hud;
        hud.enabled = c.enabled;
        HUDWidgetComponent widget;
        widget.type = c.type;
        widget.anchorX = 0.9f; // a crosshair ignores its anchor
        widget.text = "label";
        world.AddComponent(world.CreateEntity(), widget);
        gui.Frame([&]() { hud.Render(&world, nullptr, 0.0f, 0.0f, c.width, c.height); });
        EXPECT_EQ(HeadlessGui::ForegroundVertexCount() > 0, c.drawn);
        if (c.drawn) {
            const auto cross = HeadlessGui::Foreground(IM_COL32(255, 255, 255, 200));
            // The cross must sit at the screen centre, 800 / 2 = 400 and 600 / 2 = 300; following
            // the anchor of 0.9 would put it at x = 720.
            ASSERT_TRUE(cross.has_value());
            // Lines are drawn through pixel centres, half a pixel off their end points.
            EXPECT_NEAR((cross->x0 + cross->x1) / 2.0f, 400.0f, 0.51f);
            EXPECT_NEAR((cross->y0 + cross->y1) / 2.0f, 300.0f, 0.51f);
            EXPECT_NEAR(cross->Width(), 20.0f, 2.0f);
        }
    }
}

} // namespace
