/*
 * Draws particle emitters through the effects pass and checks the shape, the per-frame limit, the
 * separate data of each frame slot, and shader reloading. AddEmitter places ready-made particles
 * straight into a component, so no emitter simulation has to run. Tests then draw a frame and
 * compare pixels with a background captured where no particle was. The reload test works on a
 * temporary copy of the shaders, which it breaks and then mends while the same pass keeps drawing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ECS/Components/ParticleComponents.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/ParticleRenderer.h"
#include "Support/LogCapture.h"
#include "Support/PixelColour.h"
#include "Support/TempFolder.h"

using namespace Orvek;
using Testing::Entity;
using Testing::Rgb;

namespace {

/// Particles seen straight down -z through an orthographic camera 16 x 9 units wide.
class ParticlePixelTest : public Testing::TopDownSceneTest {
protected:
    /// A started emitter whose count particles of edge 2 lie at the given point, unless place moves them.
    ECS::ParticleEmitterComponent& AddEmitter(uint32_t count, float x, float y)
    {
        // The transform stays at its default and the particles get their world positions directly.
        // The size is half the edge of the quad, so 1 gives an edge of 2, and aliveCount is set to
        // match the list so that every particle is drawn.
        const Entity entity = world->CreateEntity();
        world->AddComponent(entity, ECS::TransformComponent{});
        ECS::ParticleEmitterComponent emitter;
        emitter.initialized = true;
        emitter.particles.resize(count);
        for (ECS::Particle& particle : emitter.particles) {
            particle.position = {x, y, 0.0f};
            particle.size = 1.0f;
            particle.alpha = 1.0f;
        }
        emitter.aliveCount = count;
        world->AddComponent(entity, emitter);
        // A reference to the stored component, not to the local copy, so that tests can still move
        // or stretch the particles.
        return *world->GetComponent<ECS::ParticleEmitterComponent>(entity);
    }

    static bool IsWhite(const Rgb& c) { return c.r > 230 && c.g > 230 && c.b > 230; }
};

} // namespace

TEST_F(ParticlePixelTest, ABillboardIsASoftDiscAndAFastStretchedParticleReachesPastIt)
{
    DrawAndCapture();
    const Rgb background = At(-4.0f, 0.0f);
    // If the background were already white, the white checks below would pass with nothing drawn.
    ASSERT_FALSE(IsWhite(background)) << background;

    AddEmitter(1, -4.0f, 0.0f);
    ECS::ParticleEmitterComponent& fast = AddEmitter(1, 4.0f, 0.0f);
    fast.renderMode = 1;
    fast.velocityStretchScale = 1.0f;
    fast.particles[0].velocity = {0.0f, 3.0f, 0.0f}; // three times as tall: 6 units
    DrawAndCapture();

    EXPECT_TRUE(IsWhite(At(-4.0f, 0.0f))) << At(-4.0f, 0.0f);
    EXPECT_TRUE(IsWhite(At(4.0f, 0.0f))) << At(4.0f, 0.0f);
    // The quad's corner lies outside the disc; its edge midpoint fades.
    EXPECT_EQ(At(-4.0f + 0.9f, 0.9f), background);
    // Three quarters of the way to the rim the disc is only partly opaque, so the pixel is
    // brighter than the background yet not white.
    const Rgb fading = At(-4.0f + 0.75f, 0.0f);
    EXPECT_GT(fading.Sum(), background.Sum() + 20) << fading;
    EXPECT_FALSE(IsWhite(fading)) << fading;
    // Two units up: past the round particle, inside the stretched one.
    EXPECT_EQ(At(-4.0f, 2.0f), background);
    // The stretched quad is 6 units tall and reaches 3 up from its centre: 2.0 is inside it and
    // 3.4 is beyond.
    EXPECT_GT(At(4.0f, 2.0f).Sum(), background.Sum() + 60) << At(4.0f, 2.0f);
    EXPECT_EQ(At(4.0f, 3.4f), background);
}

TEST_F(ParticlePixelTest, TwentyThousandParticlesDrawTheFirstSixteenThousandThreeHundredEightyFour)
{
    DrawAndCapture();
    const Rgb background = At(4.0f, 0.0f);
    AddEmitter(16000, -4.0f, 0.0f);
    ECS::ParticleEmitterComponent& second = AddEmitter(4000, 4.0f, 0.0f);
    // The first emitter takes 16000 of the 16384 places, which leaves 384. Those are moved to the
    // middle of the view, so their appearance proves that the list is filled right up to the
    // limit.
    for (uint32_t i = 0; i < 384; ++i) {
        second.particles[i].position = {0.0f, 0.0f, 0.0f}; // the last ones that fit
    }
    Testing::LogCapture log;
    DrawAndCapture();
    EXPECT_TRUE(IsWhite(At(-4.0f, 0.0f)));
    EXPECT_TRUE(IsWhite(At(0.0f, 0.0f)));
    // The other 3616 particles lie here and are the ones dropped, so this point must look empty.
    EXPECT_EQ(At(4.0f, 0.0f), background);
    ASSERT_NE(system->FindPass<ECS::EffectsPass>(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::EffectsPass>()->GetParticleRenderer()->GetInstances().size(), 16384u);
    EXPECT_TRUE(log.Contains("ParticleRenderer: 3616 particles past the 16384 of a frame were not drawn"));
}

TEST_F(ParticlePixelTest, EachFrameInFlightDrawsItsOwnParticles)
{
    // The reference stays valid because no other emitter is added during the test, and moving the
    // particle through it is enough to change the next frame.
    ECS::ParticleEmitterComponent& emitter = AddEmitter(1, -4.0f, 0.0f);
    DrawAndCapture();
    const Rgb background = At(4.0f, 0.0f);
    // Frames alternate between two slots; every frame shows where the particle is now.
    for (const float x : {4.0f, -4.0f, 4.0f}) {
        emitter.particles[0].position = {x, 0.0f, 0.0f};
        DrawAndCapture();
        EXPECT_TRUE(IsWhite(At(x, 0.0f))) << x;
        // The place the particle has just left must be empty again. A slot that reused the other
        // frame's data would still show it there.
        EXPECT_EQ(At(-x, 0.0f), background) << x;
    }
}

TEST_F(ParticlePixelTest, ReloadKeepsTheRunningPipelineUntilANewSourceCompiles)
{
    AddEmitter(1, 0.0f, 0.0f);
    ECS::EffectsPass& pass = *system->FindPass<ECS::EffectsPass>();
    Testing::TempFolder sources;
    {
        Testing::LogCapture log;
        EXPECT_FALSE(pass.ReloadShaders(sources.Path().string())); // no sources: false, nothing logged
        EXPECT_FALSE(log.Contains("ParticleRenderer"));
    }
    // The path is built from this source file's own location, so the test needs the source tree to
    // be present when it runs.
    const std::filesystem::path shipped = std::filesystem::path(__FILE__).parent_path() / "../../../../Engine/shaders";
    // The full set is copied so that the one broken file is the only reason for the next reload to
    // fail.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(shipped)) {
        std::filesystem::copy_file(entry.path(), sources.Path() / entry.path().filename());
    }
    sources.WriteFile("particle.frag", "#version 450\nvoid main() { this is not glsl }\n");
    {
        // A capture of its own for each attempt, so that messages from the first reload cannot
        // satisfy this check.
        Testing::LogCapture log;
        EXPECT_FALSE(pass.ReloadShaders(sources.Path().string()));
        EXPECT_TRUE(log.Contains("ParticleRenderer: particle.frag compilation failed"));
    }
    DrawAndCapture();
    EXPECT_TRUE(IsWhite(At(0.0f, 0.0f))); // the built-in shader still draws
    // Valid source that paints plain red and ignores the particle's own colour, so a red pixel can
    // only come from the reloaded pipeline.
    sources.WriteFile("particle.frag", "#version 450\nlayout(location = 0) out vec4 outColor;\n"
                                       "void main() { outColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(pass.ReloadShaders(sources.Path().string()));
    DrawAndCapture();
    const Rgb red = At(0.0f, 0.0f);
    EXPECT_GT(red.r, 230) << red;
    EXPECT_LT(red.g, 40) << red;
}
