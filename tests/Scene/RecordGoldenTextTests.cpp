/*
 * Pins the exact JSON text that record writers give for 2D, terrain, vegetation, water, weather
 * and particle components. A test puts components on the fixture's one entity, then asks for a
 * record by scene key; the writer is found through SceneRecordTable, run against the world, and
 * its result dumped. Nothing is read back, so these checks cover the write side alone. Text is
 * compared because a comparison of Json values would accept 1 for 1.0.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Scene/JsonValues.h"
#include "Scene/SceneRecordTable.h"

// The saved text of the render and environment records, byte for byte: booleans written as numbers,
// integers written as floats, floats written unrounded, and keys left out.
namespace Orvek::Scene {
namespace {

// GoogleTest builds a new fixture for each test, so components added in one test never meet those
// of another. Within a test the components gather on the same entity, and the key passed to
// Written selects which one is put out.
class RecordGoldenTextTest : public ::testing::Test {
protected:
    template <typename T>
    void Add(const T& component)
    {
        world.AddComponent(entity, component);
    }

    /// The record of key as saved text.
    std::string Written(const char* key) const
    {
        Json out;
        const SceneRecord* record = SceneRecordTable::Get().Find(key);
        // ASSERT_NE needs a function returning void, so a missing record is reported with
        // EXPECT_NE and then turned into an early return.
        EXPECT_NE(record, nullptr) << key;
        // A false result from write, like a missing record, ends as an empty string, which equals
        // none of the expected texts, so the caller's comparison fails too.
        if (record == nullptr || !record->write(world, entity, RecordWriteOptions{}, out)) {
            return "";
        }
        return out.dump();
    }

    // world has to stay above entity: members are initialized in declaration order, and entity's
    // initializer calls into world.
    ECS::World world;
    ECS::Entity entity = world.CreateEntity();
};

TEST_F(RecordGoldenTextTest, TwoDRecords)
{
    ECS::Sprite2DComponent sprite;
    sprite.texturePath = "hero.png";
    // Has more than six decimals, so the output shows the rounding: 0.123457, which as a float
    // widened to double prints as 0.12345699965953827.
    sprite.srcX = 0.1234567f;
    sprite.sortingLayer = 2;
    sprite.orderInLayer = -1;
    sprite.visible = false;
    sprite.shadowScale = 2.0f; // no drop shadow: not written
    Add(sprite);
    ECS::TextComponent text;
    text.text = "Hi";
    text.fontPath = "fonts/ui.ttf";
    text.textureWidth = 256;
    text.horizontalAlign = 1;
    Add(text);
    ECS::TilemapComponent tilemap;
    // Two tiles match width 2 times height 1, and -1 shows that negative tile numbers are kept as
    // they are.
    tilemap.tiles = {-1, 3};
    tilemap.width = 2;
    tilemap.height = 1;
    tilemap.hasCollision = true;
    tilemap.collisionMask = {true, false};
    Add(tilemap);
    ECS::Terrain2DComponent strip;
    strip.controlPoints = {{0.0f, 0.0f}, {2.5f, 1.0f}};
    strip.autoColliders = false;
    Add(strip);
    Add(ECS::ParallaxMachineComponent{});

    // orderInLayer and sortingLayer come out as -1.0 and 2.0, and visible as 0.0, while flipX and
    // flipY stay booleans. No shadow key appears although shadowScale was set.
    EXPECT_EQ(Written("sprite2D"),
              R"({"alpha":1.0,"flipX":false,"flipY":false,"orderInLayer":-1.0,"pivot":[0.5,0.5],"size":[1.0,1.0],)"
              R"("sortingLayer":2.0,"srcHeight":0.0,"srcWidth":0.0,"srcX":0.12345699965953827,"srcY":0.0,)"
              R"("texturePath":"hero.png","tint":[1.0,1.0,1.0],"visible":0.0})");
    // Unlike the sprite's layers, the integers here, horizontalAlign and the texture sizes, print
    // without a decimal point.
    EXPECT_EQ(Written("text"),
              R"({"bgColor":[0.0,0.0,0.0],"bgOpacity":1.0,"fontPath":"fonts/ui.ttf","fontSize":32.0,)"
              R"("horizontalAlign":1,"paddingX":16.0,"paddingY":16.0,"text":"Hi","textColor":[1.0,1.0,1.0],)"
              R"("textureHeight":512,"textureWidth":256,"wrapWidth":512.0})");
    // One record mixes both boolean forms: hasCollision is 1.0, but the elements of collisionMask
    // stay true and false.
    EXPECT_EQ(Written("tilemap"),
              R"({"collisionMask":[true,false],"hasCollision":1.0,"height":1,"tileHeight":16.0,"tileWidth":16.0,)"
              R"("tiles":[-1,3],"tilesetColumns":16,"tilesetPath":"","width":2,"worldTileHeight":1.0,)"
              R"("worldTileWidth":1.0})");
    EXPECT_EQ(Written("terrain2d"),
              R"({"autoColliders":0.0,"controlPoints":[[0.0,0.0],[2.5,1.0]],"depth":5.0,"texturePath":"",)"
              R"("uvScale":1.0})");
    EXPECT_EQ(Written("parallaxMachine"),
              R"({"autoScrollSpeed":[0.0,0.0],"enabled":true,"globalSpeed":1.0,"layers":[],"origin":[0.0,0.0]})");
}

TEST_F(RecordGoldenTextTest, TerrainAndVegetationRecords)
{
    ECS::TerrainComponent terrain;
    terrain.gridWidth = 2;
    terrain.gridHeight = 1;
    // The same tiny value goes into cellSize and the heightmap: rounded to six decimals the first
    // becomes 0.0, while the height is written unrounded as 4.0000000467443897e-07.
    terrain.cellSize = 0.0000004f;
    terrain.heightmap = {0.0000004f, 0.1234567f};
    // Only the second of four layers is filled, which shows that untouched layers are written too,
    // so a filled one keeps its position in the list.
    terrain.layers[1].texturePath = "grass.png";
    terrain.layers[1].tileScale = 0.1234567f;
    Add(terrain);
    Add(ECS::GrassVolumeComponent{});
    ECS::ShrubVolumeComponent shrub;
    // Both fields get equal input because they are written differently: width comes out unrounded
    // as 0.12345670163631439, shrubHeight rounded as 0.12345699965953827.
    shrub.width = 0.1234567f;
    shrub.shrubHeight = 0.1234567f;
    Add(shrub);
    ECS::TreeVolumeComponent tree;
    tree.barkTexturePath = "bark.png";
    tree.treeType = 1;
    Add(tree);
    ECS::VegetationComponent vegetation;
    vegetation.useVertexColorWeight = false;
    Add(vegetation);
    Add(ECS::FlowerStemComponent{});
    ECS::FlowerParticleConfigComponent flowers;
    flowers.breakBurstCount = 12;
    flowers.splashCount = 1077; // rounding would move it off the whole number
    Add(flowers);

    // The grid sizes print as 2.0 and 1.0 although they are set as whole numbers, and the empty
    // splatmap is kept as [].
    EXPECT_EQ(Written("terrain"),
              R"({"cellSize":0.0,"gridHeight":1.0,"gridWidth":2.0,"heightmap":[4.0000000467443897e-07,)"
              R"(0.12345670163631439],"layers":[{"texturePath":"","tileScale":1.0},{"texturePath":"grass.png",)"
              R"("tileScale":0.12345699965953827},{"texturePath":"","tileScale":1.0},{"texturePath":"",)"
              R"("tileScale":1.0}],"maxHeight":20.0,"splatmap":[]})");
    // The long fractions are short decimals such as 0.3f widened to double. They print the same
    // whether rounded to six decimals or not, so this default record cannot show which fields are
    // rounded; the values set on the shrub can.
    EXPECT_EQ(Written("grassVolume"),
              R"({"baseColor":[0.20000000298023224,0.5,0.10000000149011612],"bladeHeight":0.30000001192092896,)"
              R"("bladeHeightVariance":0.10000000149011612,"bladeWidth":0.029999999329447746,"density":5000,)"
              R"("halfExtents":[10.0,0.0,10.0],"tipColor":[0.4000000059604645,0.699999988079071,)"
              R"(0.20000000298023224],"windSwayStrength":1.0})");
    EXPECT_EQ(Written("shrubVolume"),
              R"({"baseColor":[0.15000000596046448,0.3499999940395355,0.10000000149011612],"density":500,)"
              R"("halfExtents":[10.0,0.0,10.0],"heightVariance":0.20000000298023224,"quadsPerShrub":3,)"
              R"("shrubHeight":0.12345699965953827,"tipColor":[0.30000001192092896,0.550000011920929,)"
              R"(0.15000000596046448],"width":0.12345670163631439,"windSwayStrength":0.5})");
    EXPECT_EQ(Written("treeVolume"),
              R"({"barkTexturePath":"bark.png","canopyBaseColor":[0.10000000149011612,0.3499999940395355,)"
              R"(0.07999999821186066],"canopyOffset":1.5,"canopyQuads":3,"canopyRadius":1.0,)"
              R"("canopyTipColor":[0.20000000298023224,0.5,0.15000000596046448],"density":100,)"
              R"("fallCanopyColor":[0.699999988079071,0.4000000059604645,0.10000000149011612],)"
              R"("halfExtents":[20.0,0.0,20.0],"maxHeightScale":1.399999976158142,)"
              R"("minHeightScale":0.6000000238418579,"springCanopyColor":[0.30000001192092896,0.6000000238418579,)"
              R"(0.20000000298023224],"summerCanopyColor":[0.10000000149011612,0.3499999940395355,)"
              R"(0.07999999821186066],"treeType":1,"trunkColor":[0.3499999940395355,0.2199999988079071,)"
              R"(0.10000000149011612],"trunkHeight":2.0,"trunkWidth":0.15000000596046448,)"
              R"("windSwayStrength":0.30000001192092896})");
    // The flag prints as 0.0 beside real floats, so nothing but the key tells a reader that it is
    // a boolean.
    EXPECT_EQ(Written("vegetation"), R"({"swayFrequency":1.0,"swayStrength":1.0,"useVertexColorWeight":0.0})");
    EXPECT_EQ(Written("flowerStem"),
              R"({"groundLevel":0.0,"healthyBonus":10.0,"liquidIntensity":1.0,"sapColor":[0.10000000149011612,)"
              R"(0.5,0.07999999821186066],"stemSwayAmplitude":0.07000000029802322,"witheredPenalty":5.0})");
    // Counts print as floats here, 12.0 and 6.0, unlike burstCount in the particle emitter record,
    // which stays an integer.
    EXPECT_EQ(Written("flowerParticleConfig"),
              R"({"breakBurstCount":12.0,"breakBurstLifetime":0.30000001192092896,)"
              R"("breakBurstScale":0.05999999865889549,"breakBurstSpeed":2.5,"breakBurstUpKick":-1.0,)"
              R"("breakDripCount":6.0,"breakDripLifetime":0.5,"breakDripSpeed":3.0,"particleGravity":25.0,)"
              R"("splashCount":1077.0,"splashLifetime":0.30000001192092896,"splashSpeed":1.5,"splashUpKick":2.0,)"
              R"("tensionDripRate":3.0,"tensionDripThreshold":0.15000000596046448,"tensionSquirtSpeed":2.0})");
}

TEST_F(RecordGoldenTextTest, WaterFluidWeatherAndParticleRecords)
{
    // Components added untouched pin their default values as well as their form, so changing such
    // a default in the component breaks the text below.
    Add(ECS::WaterVolumeComponent{});
    Add(ECS::Water3DComponent{});
    Add(Effects::InteractiveWaterComponent{});
    Add(Effects::WaterInteractorComponent{});
    ECS::FluidVolumeComponent fluid;
    // renderEnabled is written as a number and isActive as a boolean; turning only this one off
    // shows 0.0 and true in one record.
    fluid.renderEnabled = false;
    Add(fluid);
    ECS::WeatherZoneComponent weather;
    // A negative priority stays the integer -1, whereas the sprite's orderInLayer of -1 becomes
    // -1.0.
    weather.priority = -1;
    Add(weather);
    Add(ECS::TemperatureZoneComponent{});
    ECS::ParticleEmitterComponent emitter;
    emitter.textureSheetX = 4;
    emitter.textureSheetY = 2;
    Add(emitter);
    // enableShore comes out as 1.0, while enableFoam in the next record stays a boolean, so the
    // form is settled key by key and not for the water records as a group.
    EXPECT_EQ(Written("waterVolume"),
              R"({"enableShore":1.0,"foamIntensity":0.6000000238418579,"foamScale":8.0,)"
              R"("freezeRate":0.30000001192092896,"halfExtents":[50.0,5.0,50.0],"iceColor":[0.699999988079071,)"
              R"(0.8500000238418579,0.949999988079071],"iceOpacity":0.949999988079071,)"
              R"("opacity":0.699999988079071,"priority":0,"shoreColor":[0.30000001192092896,0.6000000238418579,)"
              R"(0.699999988079071],"shoreWidth":0.15000000596046448,"thawRate":0.5,)"
              R"("waterColor":[0.10000000149011612,0.30000001192092896,0.5],"waterType":0,)"
              R"("waveHeight":0.20000000298023224,"waveSpeed":1.0})");
    EXPECT_EQ(Written("water3D"),
              R"({"deepColor":[0.0,0.10000000149011612,0.30000001192092896],"depth":100.0,"enableFoam":false,)"
              R"("foamScale":1.0,"foamThreshold":0.5,"fresnelPower":2.0,"opacity":0.699999988079071,)"
              R"("reflectionStrength":0.5,"shallowColor":[0.10000000149011612,0.4000000059604645,0.5],"style":2,)"
              R"("tileSize":2.0,"uvScrollSpeed":[0.019999999552965164,0.009999999776482582],"waveDirection":[1.0,)"
              R"(0.5],"waveFrequency":0.5,"waveHeight":0.30000001192092896,"waveSpeed":1.0,"width":100.0})");
    EXPECT_EQ(Written("interactiveWater"),
              R"({"baseHeight":0.0,"boundaryMode":0,"buoyancyForce":9.8100004196167,"damping":0.9800000190734863,)"
              R"("deepColor":[0.05000000074505806,0.15000000596046448,0.4000000059604645],)"
              R"("depthColorThreshold":2.0,"enableBuoyancy":true,"foamColor":[0.8999999761581421,)"
              R"(0.949999988079071,1.0],"foamThreshold":0.30000001192092896,"gridResolution":64,"gridSize":20.0,)"
              R"("interactionRadius":1.0,"interactionStrength":0.5,"opacity":0.8500000238418579,)"
              R"("shallowColor":[0.20000000298023224,0.6000000238418579,0.8999999761581421],"tension":0.5,)"
              R"("uvScrollSpeed":0.019999999552965164,"uvTiling":1.0,"waterDrag":0.5,"waveSpeed":2.0})");
    EXPECT_EQ(Written("waterInteractor"),
              R"({"applyBuoyancy":true,"generateWake":true,"splashMultiplier":1.0,"wakeWidth":0.5})");
    // A float of 0.0001 widens to just under 1e-4, which is why viscosity and diffusion print in
    // exponent form as 9.999999747378752e-05.
    EXPECT_EQ(Written("fluidVolume"),
              R"({"buoyancy":0.0,"densityThreshold":0.009999999776482582,"diffusion":9.999999747378752e-05,)"
              R"("dimension":0,"dissipation":0.9950000047683716,"fluidColor":[0.20000000298023224,)"
              R"(0.4000000059604645,0.800000011920929],"fluidType":0,"gridSize":64,"halfExtents":[5.0,5.0,5.0],)"
              R"("isActive":true,"opacity":0.699999988079071,"priority":0,"renderEnabled":0.0,)"
              R"("solverIterations":20,"sourceDensity":100.0,"sourceRadius":2.0,"sourceVelocityScale":50.0,)"
              R"("velocityDissipation":0.9990000128746033,"viscosity":9.999999747378752e-05})");
    EXPECT_EQ(Written("weatherZone"),
              R"({"fogColor":[0.5,0.5,0.6000000238418579],"fogDensity":0.0,"fogEnd":100.0,"fogStart":20.0,)"
              R"("halfExtents":[20.0,20.0,20.0],"lightningEnabled":1.0,"lightningMaxInterval":10.0,)"
              R"("lightningMinInterval":2.0,"priority":-1,"rainIntensity":0.699999988079071,)"
              R"("snowIntensity":0.699999988079071,"weatherType":0,"windDirection":[0.20000000298023224,0.0,)"
              R"(0.10000000149011612],"windStrength":1.0})");
    EXPECT_EQ(Written("temperatureZone"), R"({"halfExtents":[20.0,20.0,20.0],"priority":0,"temperature":15.0})");
    // Both flag forms meet again: playOnAwake is 1.0 and loop is true. maxParticles and burstCount
    // stay integers, although the texture sheet sizes are written as 4.0 and 2.0.
    EXPECT_EQ(Written("particleEmitter"),
              R"({"burstCount":0,"burstInterval":0.0,"coneAngle":30.0,"drag":0.0,"emissionRate":10.0,)"
              R"("endAlpha":0.0,"endColor":[1.0,1.0,1.0],"endSize":0.10000000149011612,"gravity":[0.0,)"
              R"(-9.800000190734863,0.0],"lifetime":2.0,"lifetimeVariance":0.5,"loop":true,"maxParticles":1024,)"
              R"("playOnAwake":1.0,"renderMode":0,"rotationSpeed":0.0,"rotationSpeedVariance":0.0,)"
              R"("rotationVariance":0.0,"shape":3,"shapeRadius":0.10000000149011612,"simulationSpace":0,)"
              R"("sizeMid":-1.0,"speedMultiplierEnd":0.5,"speedMultiplierMid":1.0,"speedVariance":1.0,)"
              R"("startAlpha":1.0,"startColor":[1.0,1.0,1.0],"startRotation":0.0,"startSize":0.5,)"
              R"("startSpeed":5.0,"texturePath":"","textureSheetX":4.0,"textureSheetY":2.0,)"
              R"("velocityStretchScale":0.0})");
}

} // namespace
} // namespace Orvek::Scene
