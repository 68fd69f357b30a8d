/*
 * Tests the script functions that change particle emitters, HUD widgets and text components,
 * mostly by running a snippet and then reading the component's fields in C++. The fixture puts its
 * own world into the host's services and makes two entities: one gets the component under test,
 * the other stays empty to show what happens when a component is missing. Tables of calls reset or
 * overwrite the fields they check, which keeps the rows apart.
 */
#include <string>
#include <vector>

#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/ParticlePresets.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;

class ParticleHudTextBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        host.Services().world = &world;
        entity = world.CreateEntity();
        bare = world.CreateEntity();
    }
    void TearDown() override
    {
        // The world is a member of this fixture and is destroyed before the host in the base
        // class, so the host must let go of it first.
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }
    /// The body with "e" naming the entity and "bare" one without components.
    Lines Run(const std::string& body)
    {
        // Entity ids are pasted in as decimal literals, and the square root of a negative number
        // supplies a NaN, so a snippet can use all three names without setting them up.
        return RunSnippet("uint64 e = " + std::to_string(entity) + "; uint64 bare = " + std::to_string(bare) +
                          "; float nan = Sqrt(-1.0f);\n" + body);
    }

    ECS::World world;
    ECS::Entity entity = 0;
    ECS::Entity bare = 0;
};

TEST_F(ParticleHudTextBindingsTest, ParticleSettersClampWhereTheyMustAndNaNTakesTheLowerBound)
{
    world.AddComponent(entity, ECS::ParticleEmitterComponent{});
    auto& emitter = *world.GetComponent<ECS::ParticleEmitterComponent>(entity);
    struct Case {
        const char* call;
        // A pointer to member lets each row name the field it checks. A call that sets two fields,
        // such as Particle_SetAlpha, takes one row per field.
        float ECS::ParticleEmitterComponent::*field;
        float expected;
    };
    // Emission rate stops at 0, lifetime at 0.01, and alpha stays within 0 to 1, while speed and
    // size keep negative values. NaN compares false with everything, so its result depends on how
    // a clamp orders its comparison; these rows fix it to the lower bound. The last emission row
    // leaves 25, which is traced further down.
    const Case cases[] = {
        {"Particle_SetEmissionRate(e, -5);", &ECS::ParticleEmitterComponent::emissionRate, 0.0f},
        {"Particle_SetEmissionRate(e, nan);", &ECS::ParticleEmitterComponent::emissionRate, 0.0f},
        {"Particle_SetEmissionRate(e, 25);", &ECS::ParticleEmitterComponent::emissionRate, 25.0f},
        {"Particle_SetLifetime(e, 0);", &ECS::ParticleEmitterComponent::lifetime, 0.01f},
        {"Particle_SetLifetime(e, nan);", &ECS::ParticleEmitterComponent::lifetime, 0.01f},
        {"Particle_SetAlpha(e, 1.5, -1);", &ECS::ParticleEmitterComponent::startAlpha, 1.0f},
        {"Particle_SetAlpha(e, 1.5, -1);", &ECS::ParticleEmitterComponent::endAlpha, 0.0f},
        {"Particle_SetAlpha(e, nan, nan);", &ECS::ParticleEmitterComponent::startAlpha, 0.0f},
        {"Particle_SetSpeed(e, -40);", &ECS::ParticleEmitterComponent::startSpeed, -40.0f},
        {"Particle_SetSize(e, 9, -2);", &ECS::ParticleEmitterComponent::endSize, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Run(c.call);
        EXPECT_FLOAT_EQ(emitter.*c.field, c.expected);
    }
    // Counts of 0 and -3 are ignored and bursts do not add up here: adding them would leave 12 + 0
    // - 3 = 9.
    Run("Particle_Burst(e, 12); Particle_Burst(e, 0); Particle_Burst(e, -3);");
    EXPECT_EQ(emitter.burstCount, 12);
    EXPECT_EQ(Run("Trace('' + Particle_GetEmissionRate(e)); Particle_Play(e); Trace('' + Particle_IsPlaying(e));"
                  "Particle_Stop(e); Trace('' + Particle_IsPlaying(e));"),
              (Lines{"25", "true", "false"}));
    // Calls on an entity without an emitter do nothing, and the getters answer false and 0, joined
    // as "false0". Not even a preset creates the component.
    EXPECT_EQ(Run("Particle_Play(bare); Trace('' + Particle_IsPlaying(bare) + Particle_GetEmissionRate(bare));"
                  "Particle_ApplyPreset(bare, 'Fire');"),
              (Lines{"false0"}));
    EXPECT_FALSE(world.HasComponent<ECS::ParticleEmitterComponent>(bare));
}

TEST_F(ParticleHudTextBindingsTest, EveryPresetRestartsTheEmitterAndAnUnknownNameOnlyRestartsIt)
{
    struct Case {
        const char* name;
        float emissionRate;
        int32_t burstCount;
        uint32_t maxParticles;
        bool loop;
        uint8_t renderMode;
    };
    // Render mode 5 marks a preset that leaves the emitter's own value.
    const Case cases[] = {
        {"Fire", 60, 0, 512, true, 5},       {"Smoke", 20, 0, 256, true, 5},
        {"Sparks", 5, 10, 256, true, 5},     {"Snow", 40, 0, 512, true, 5},
        {"Rain", 80, 0, 1024, true, 5},      {"Magic", 30, 5, 512, true, 5},
        {"Explosion", 0, 80, 256, false, 5}, {"Water Splash", 0, 40, 256, false, 1},
        {"Blood/Sap", 15, 0, 256, true, 1},  {"Lava", 8, 0, 256, true, 0},
        {"Fountain", 40, 0, 512, true, 1},   {"Drip", 2, 0, 64, true, 1},
        {"fire", 33, 7, 99, true, 5},        {"", 33, 7, 99, true, 5},
    };
    world.AddComponent(entity, ECS::ParticleEmitterComponent{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& emitter = *world.GetComponent<ECS::ParticleEmitterComponent>(entity);
        // A fresh emitter for each row keeps one preset's fields from leaking into the next. The
        // rate, burst and particle limit set below are used by no preset, so a value left
        // untouched is easy to tell from one that was applied.
        emitter = ECS::ParticleEmitterComponent{};
        emitter.emissionRate = 33;
        emitter.burstCount = 7;
        emitter.maxParticles = 99;
        emitter.loop = false;
        emitter.renderMode = 5;
        // Eight live particles, a running clock and a part-filled accumulator give the restart
        // something to clear; on a new emitter those checks could pass without it.
        emitter.particles.resize(8);
        emitter.aliveCount = 8;
        emitter.elapsed = 3.0f;
        emitter.emitAccumulator = 0.7f;
        emitter.initialized = true;
        Run(std::string("Particle_ApplyPreset(e, '") + c.name + "');");
        EXPECT_FLOAT_EQ(emitter.emissionRate, c.emissionRate);
        EXPECT_EQ(emitter.burstCount, c.burstCount);
        EXPECT_EQ(emitter.maxParticles, c.maxParticles);
        EXPECT_EQ(emitter.loop, c.loop);
        EXPECT_EQ(emitter.renderMode, c.renderMode);
        EXPECT_TRUE(emitter.isPlaying);
        EXPECT_EQ(emitter.aliveCount, 0u);
        EXPECT_FLOAT_EQ(emitter.elapsed, 0.0f);
        EXPECT_FLOAT_EQ(emitter.emitAccumulator, 0.0f);
        EXPECT_FALSE(emitter.initialized) << "set up again on its next update";
    }
    ECS::ParticleEmitterComponent snow;
    // Called directly from C++ to check gravity, radius, colour and middle size, which the table
    // does not cover.
    ECS::ApplyParticlePreset(snow, "Snow");
    EXPECT_FLOAT_EQ(snow.gravity.x, 0.3f);
    EXPECT_FLOAT_EQ(snow.gravity.z, 0.1f);
    EXPECT_FLOAT_EQ(snow.shapeRadius, 5.0f);
    EXPECT_FLOAT_EQ(snow.endColor.y, 0.95f);
    EXPECT_FLOAT_EQ(snow.sizeMid, -1.0f);
}

TEST_F(ParticleHudTextBindingsTest, HudFunctionsStoreUnchangedAndMissingWidgetsAnswerZero)
{
    world.AddComponent(entity, ECS::HUDWidgetComponent{});
    // Value 5 is stored with a maximum of 0, so the value is not limited by the maximum. The first
    // trace joins text, value, maximum and visibility into "HP5,0false".
    EXPECT_EQ(Run("HUD_SetValue(e, 5, 0); HUD_SetText(e, 'HP'); HUD_SetVisible(e, false);"
                  "Trace(HUD_GetText(e) + HUD_GetValue(e) + ',' + HUD_GetMaxValue(e) + HUD_IsVisible(e));"
                  "HUD_SetPosition(e, -1, 2); HUD_SetSize(e, 0.5, 0.25); HUD_SetFillColor(e, 2, 0, 1);"
                  "HUD_SetFontSize(e, 40); HUD_SetBindField(e, 'health');"
                  "Trace('[' + HUD_GetText(bare) + ']' + HUD_GetValue(bare) + HUD_GetMaxValue(bare) +"
                  " HUD_IsVisible(bare));"),
              (Lines{"HP5,0false", "[]00false"}));
    const auto& widget = *world.GetComponent<ECS::HUDWidgetComponent>(entity);
    // Positions and colours outside 0 to 1 are kept as given: anchor -1 and red 2 come back
    // unchanged.
    EXPECT_FLOAT_EQ(widget.anchorX, -1.0f);
    EXPECT_FLOAT_EQ(widget.height, 0.25f);
    EXPECT_FLOAT_EQ(widget.fillColor.x, 2.0f);
    EXPECT_FLOAT_EQ(widget.fontSize, 40.0f);
    EXPECT_EQ(widget.bindField, "health");
}

TEST_F(ParticleHudTextBindingsTest, TextAlignmentTakesZeroToTwoAndEverySetterMarksTheTextDirty)
{
    ECS::TextComponent start;
    // The same text is set again by a row below, which shows that Text_SetContent marks the text
    // dirty even when nothing differs.
    start.text = "same";
    start.dirty = false;
    world.AddComponent(entity, start);
    auto& text = *world.GetComponent<ECS::TextComponent>(entity);
    struct Case {
        const char* call;
        int32_t align;
        bool dirty;
    };
    // Alignments -1 and 3 are ignored rather than clamped: clamping 3 would store 2, but the field
    // stays 0 and the text is not marked dirty.
    const Case cases[] = {
        {"Text_SetAlignment(e, -1);", 0, false},   {"Text_SetAlignment(e, 3);", 0, false},
        {"Text_SetAlignment(e, 2);", 2, true},     {"Text_SetContent(e, 'same');", 0, true},
        {"Text_SetFontSize(e, 12);", 0, true},     {"Text_SetColor(e, 1, 0, 0);", 0, true},
        {"Text_SetBgColor(e, 0, 0, 1);", 0, true}, {"Text_SetBgOpacity(e, 0.5);", 0, true},
        {"Text_SetWrapWidth(e, 100);", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Both fields are reset before every row, since the flag would otherwise stay true after
        // the first accepted call.
        text.dirty = false;
        text.horizontalAlign = 0;
        Run(c.call);
        EXPECT_EQ(text.horizontalAlign, c.align);
        EXPECT_EQ(text.dirty, c.dirty);
    }
    EXPECT_EQ(text.text, "same");
    EXPECT_FLOAT_EQ(text.wrapWidth, 100.0f);
    EXPECT_EQ(Run("Trace(Text_GetContent(e) + '[' + Text_GetContent(bare) + ']'); Text_SetContent(bare, 'x');"),
              (Lines{"same[]"}));
    // With no world at all the getters answer as for a missing component: empty text and two times
    // false, joined as "falsefalse".
    host.Services().world = nullptr;
    EXPECT_EQ(Run("Trace(Text_GetContent(e) + HUD_IsVisible(e) + Particle_IsPlaying(e));"), (Lines{"falsefalse"}));
}

} // namespace
} // namespace Orvek::Scripting
