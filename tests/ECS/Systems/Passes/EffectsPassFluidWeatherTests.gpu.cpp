/*
 * Draws fluid volumes and weather particles through the effects pass and judges them by the
 * captured pixels, with a few checks on instance and draw-call counts. The fixture owns both
 * simulations, and the render system sees them only once a test hands over a pointer. A typical
 * test captures the empty background, adds content, sets the source, draws again and compares
 * points inside and outside the shape.
 */
#include <gtest/gtest.h>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/FluidRenderer.h"
#include "Effects/WeatherRenderer.h"
#include "Simulation/FluidSystem.h"
#include "Simulation/WeatherSystem.h"
#include "Support/PixelColour.h"

using namespace Orvek;
using Testing::Entity;
using Testing::Rgb;

namespace {

/// Fluid and weather seen straight down -z through an orthographic camera 16 x 9 units wide.
class FluidWeatherPixelTest : public Testing::TopDownSceneTest {
protected:
    // The system holds plain pointers to the two members below, which are destroyed before the
    // base fixture. They are cleared first so that nothing drawn or released during the base
    // teardown can reach them. The null check covers a setup that stopped before the system was
    // made.
    void TearDown() override
    {
        if (system != nullptr) {
            system->SetFluidParticleSource(nullptr);
            system->SetWeatherParticleSource(nullptr, false);
        }
        TopDownSceneTest::TearDown();
    }

    /// A flat volume 4 x 4 units wide at (x, 0) whose 2 x 2 cells all hold density.
    Entity AddFluid(float x, const Math::Vector3& colour, float opacity, float density)
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {x, 0.0f, 0.0f};
        world->AddComponent(entity, transform);
        ECS::FluidVolumeComponent volume;
        volume.halfExtents = {2.0f, 2.0f, 2.0f};
        volume.fluidColor = colour;
        volume.opacity = opacity;
        world->AddComponent(entity, volume);
        // The grid is filled by hand and the simulation is not stepped, so the density a test asks
        // for is exactly what is drawn.
        Simulation::FluidGrid& grid = fluids.ResizeVolume(entity, 2, false);
        grid.density.assign(grid.density.size(), density);
        return entity;
    }

    Simulation::FluidSystem fluids;
    Simulation::WeatherSystem weather;
};

} // namespace

TEST_F(FluidWeatherPixelTest, FluidCellsShowTheirColourAndOpacityOnceTheSimulationIsHandedOver)
{
    DrawAndCapture();
    // Taken before any volume exists, at a point that will later lie inside one, and used as the
    // reference for every unchanged pixel.
    const Rgb background = At(-4.0f, 0.0f);
    AddFluid(-4.0f, {1.0f, 0.0f, 0.0f}, 1.0f, 1.0f); // opaque red
    AddFluid(4.0f, {0.0f, 1.0f, 0.0f}, 0.5f, 2.0f);  // half-transparent green; density past 1 weighs 1
    DrawAndCapture();
    EXPECT_EQ(At(-4.0f, 0.0f), background) << "drawn before the simulation was handed over";

    system->SetFluidParticleSource(&fluids);
    DrawAndCapture();
    // The 2 x 2 cells meet at the volume's centre, so the sample is moved half a unit off it to
    // land inside a single cell.
    const Rgb red = At(-4.5f, 0.5f);
    EXPECT_GT(red.r, 230) << red;
    EXPECT_LT(red.g, 30) << red;
    EXPECT_LT(red.b, 30) << red;
    const Rgb green = At(3.5f, -0.5f);
    EXPECT_GT(green.g, background.g + 40) << green << " over " << background;
    EXPECT_LT(green.g, 250) << green; // the background shows through
    // Blending at half opacity also takes away part of the background's red, which simply adding
    // green would not do.
    EXPECT_LT(green.r, background.r) << green;
    EXPECT_EQ(At(0.0f, 0.0f), background);  // between the volumes
    EXPECT_EQ(At(-4.0f, 3.0f), background); // above the box
    ASSERT_NE(system->FindPass<ECS::EffectsPass>(), nullptr);
    // Two volumes of 2 x 2 cells, one instance for each cell.
    EXPECT_EQ(system->FindPass<ECS::EffectsPass>()->GetFluidRenderer()->GetInstances().size(), 8u);
}

TEST_F(FluidWeatherPixelTest, RainFallsAsAPaleBlueStreakAndSnowAsAWhiteFlake)
{
    // Makes room for four particles; the ASSERT on Spawn below confirms that one was taken.
    weather.Initialize(4);
    Simulation::WeatherParticle particle;
    particle.position = {-4.0f, 0.0f, 0.0f};
    particle.life = 1.0f;
    particle.size = 0.5f; // a quad of 1 unit
    particle.alpha = 1.0f;
    ASSERT_TRUE(weather.Spawn(particle));
    DrawAndCapture();
    const Rgb background = At(-4.0f, 0.0f);

    system->SetWeatherParticleSource(&weather, true);
    DrawAndCapture();
    const Rgb drop = At(-4.0f, 0.0f);
    EXPECT_GT(drop.b, drop.r + 30) << drop;
    EXPECT_GT(drop.b, background.b + 40) << drop;
    // The streak is centred on the particle and reaches 3 units up and down, so 2.5 is inside it
    // and 3.5 is past its end.
    EXPECT_NE(At(-4.0f, 2.5f), background) << "a streak six units tall";
    EXPECT_NE(At(-4.0f + 0.45f, 2.9f), background) << "a full quad, corners and all";
    EXPECT_EQ(At(-4.0f, 3.5f), background);

    // The same particle is drawn again: the flag alone turns rain into snow, and the simulation is
    // not touched.
    system->SetWeatherParticleSource(&weather, false);
    DrawAndCapture();
    const Rgb flake = At(-4.0f, 0.0f);
    EXPECT_GT(flake.r, 230) << flake;
    EXPECT_GT(flake.b, 230) << flake;
    EXPECT_EQ(At(-4.0f, 2.5f), background);
    // The point is 0.45 away on both axes, about 0.64 from the centre, which is inside the quad
    // but outside a disc of radius 0.5.
    EXPECT_EQ(At(-4.0f + 0.45f, 0.45f), background) << "a soft disc leaves the corners";
    ASSERT_NE(system->FindPass<ECS::EffectsPass>(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::EffectsPass>()->GetWeatherRenderer()->GetInstances().size(), 1u);

    // Taking the source away must stop the drawing at once, although the particle is still alive
    // in the simulation.
    system->SetWeatherParticleSource(nullptr, false);
    DrawAndCapture();
    EXPECT_EQ(At(-4.0f, 0.0f), background);
}

TEST_F(FluidWeatherPixelTest, SplitScreenViewsDrawTheFluidEachAndLeaveTheWeatherOut)
{
    weather.Initialize(4);
    Simulation::WeatherParticle flake;
    flake.life = 1.0f;
    flake.size = 0.5f;
    flake.alpha = 1.0f;
    ASSERT_TRUE(weather.Spawn(flake));
    system->SetWeatherParticleSource(&weather, false);
    DrawAndCapture();
    // Counting the single call first proves that the weather is drawable, so the zero below comes
    // from the split screen and not from an empty scene.
    EXPECT_EQ(recorder->frameStats.drawCalls, 1u) << "the main view draws the weather";

    std::vector<ECS::ViewportRecord> views;
    // Two halves side by side, both full height. Both cameras stand at the same place, so either
    // one has the volume at x = -4 straight ahead.
    for (const float x : {0.0f, 0.5f}) {
        const Entity entity = world->CreateEntity();
        ECS::CameraComponent component;
        component.viewportX = x;
        component.viewportWidth = 0.5f;
        world->AddComponent(entity, component);
        ECS::TransformComponent transform;
        transform.position = {-4.0f, 0.0f, 5.0f};
        world->AddComponent(entity, transform);
        views.push_back({entity, x, 0.0f, 0.5f, 1.0f});
    }
    system->SetSplitScreenViewports(views);
    DrawAndCapture();
    EXPECT_EQ(recorder->frameStats.drawCalls, 0u) << "split-screen views draw no weather";

    AddFluid(-4.0f, {1.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    system->SetFluidParticleSource(&fluids);
    DrawAndCapture();
    // The weather source is still set, so two calls mean one fluid draw for each view and still
    // none for the flake.
    EXPECT_EQ(recorder->frameStats.drawCalls, 2u) << "each view draws the fluid";
    const Rgb left = At(-4.0f, 0.0f); // the middle of the left half, whose camera looks at the volume
    EXPECT_GT(left.r, left.g + 80) << left;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(FluidWeatherPixelTest, AVolumesSourceShowsItsColourInsideTheBoxOnly)
{
    DrawAndCapture();
    const Rgb background = At(-4.0f, -1.5f);
    // Built by hand instead of with AddFluid, because here the density has to come from the
    // volume's own source by way of the simulation.
    const Entity entity = world->CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {-4.0f, 0.0f, 0.0f};
    world->AddComponent(entity, transform);
    ECS::FluidVolumeComponent volume;
    volume.halfExtents = {2.0f, 2.0f, 2.0f};
    volume.gridSize = 16;
    volume.fluidColor = {0.0f, 0.0f, 1.0f};
    volume.opacity = 1.0f;
    volume.densityThreshold = 0.05f;
    volume.sourceRadius = 1.0f;
    world->AddComponent(entity, volume);
    // Ten steps make a third of a second, time for the source to fill the cells around the sampled
    // point.
    for (int step = 0; step < 10; ++step) {
        fluids.Update(1.0f / 30.0f, *world);
    }
    system->SetFluidParticleSource(&fluids);
    DrawAndCapture();
    const Rgb source = At(-4.0f, -1.5f);
    EXPECT_GT(source.b, 200) << source;
    EXPECT_LT(source.r, 40) << source;
    // The box spans x from -6 to -2 and y from -2 to 2. The samples lie half a unit beyond each of
    // its four sides, so density leaking past an edge would show.
    EXPECT_EQ(At(-4.0f, -2.5f), background) << "below the box";
    EXPECT_EQ(At(-1.5f, -1.5f), background) << "beside the box";
    EXPECT_EQ(At(-6.5f, -1.5f), background);
    EXPECT_EQ(At(-4.0f, 2.5f), background) << "above the box";
    EXPECT_EQ(NewValidationErrors(), 0u);
}
