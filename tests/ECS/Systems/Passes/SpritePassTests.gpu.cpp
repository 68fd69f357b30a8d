/*
 * Draws 2D sprites, a tilemap and a mesh quad through the running scene renderer and checks pixels
 * by world position, with the bindless table and without it. The fixture writes small PPM images
 * before the system starts, removes the default mesh and hands out 2 x 2 sprites; a test adds
 * sprites, draws, and reads colours back. Image size decides the path: those 514 wide or high stay
 * out of the texture atlas, the small ones are packed into it. Two tests go further and restart
 * the pass or reload its shaders on the live system, then check that sprites still draw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/SpriteBatchRenderer.h"
#include "Effects/SpriteTextureAtlas.h"
#include "Renderer/EmbeddedShaders.h"
#include "Support/LogCapture.h"
#include "Support/PixelColour.h"
#include "Support/TempFolder.h"

using namespace Orvek;
using Testing::Entity;
using Testing::Rgb;

namespace {

/// A binary PPM of width x height whose left half is left and right half right (RGB bytes).
std::string Ppm(uint32_t width, uint32_t height, const char* left, const char* right)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The count of 3 is needed because the colours hold zero bytes, at which a plain
            // append would stop. At width 514, columns 0 to 256 take left and 257 to 513 take
            // right.
            image.append(x < width / 2 ? left : right, 3);
        }
    }
    return image;
}

/// A binary PPM of width x height whose rows are, from the top, the given colours in equal bands (RGB bytes).
std::string PpmBands(uint32_t width, uint32_t height, std::initializer_list<const char*> bands)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::vector<const char*> colours(bands);
    for (uint32_t y = 0; y < height; ++y) {
        // Maps a row to its band: with 4 bands in 16 rows, row 8 gives 8 * 4 / 16 = 2, the third.
        // y stays below height, so the index stays below the count; the list must not be empty.
        const char* colour = colours[y * colours.size() / height];
        for (uint32_t x = 0; x < width; ++x) {
            image.append(colour, 3);
        }
    }
    return image;
}

const char* const kRed = "\xFF\x00\x00";
const char* const kGreen = "\x00\xFF\x00";
const char* const kBlue = "\x00\x00\xFF";

// By the channels' relation alone: a tilemap's mesh in an unlit scene shows only the ambient light.
bool IsSpriteRed(const Rgb& c) { return c.g + 40 < c.r && c.b + 40 < c.r; }
bool IsSpriteGreen(const Rgb& c) { return c.r + 40 < c.g && c.b + 40 < c.g; }

/// Sprites seen straight down -z through an orthographic camera, with and without the bindless table.
class SpritePixelTest : public Testing::TopDownSceneTest, public ::testing::WithParamInterface<bool> {
protected:
    bool UseBindless() const override { return GetParam(); }

    void SetUp() override
    {
        // The default mesh can be removed only once the base has started the system; a fatal
        // failure there ends SetUp before world and system are touched.
        Testing::TopDownSceneTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A 2D scene: the start-up's sphere would count as a 3D mesh and light the sprites.
        world->DestroyEntity(system->GetDefaultMeshEntity());
    }

    void BeforeInitialize() override
    {
        Testing::TopDownSceneTest::BeforeInitialize();
        // 513 wide: too large for the atlas, so each draws in a batch of its own.
        gameFiles.WriteFile("red.ppm", Ppm(514, 2, "\xFF\x00\x00", "\xFF\x00\x00"));
        gameFiles.WriteFile("blue.ppm", Ppm(514, 2, "\x00\x00\xFF", "\x00\x00\xFF"));
        gameFiles.WriteFile("halves.ppm", Ppm(514, 2, "\xFF\x00\x00", "\x00\xFF\x00"));
        gameFiles.WriteFile("small_green.ppm", Ppm(4, 4, "\x00\xFF\x00", "\x00\xFF\x00"));
        // Red over green: 514 high stays out of the atlas, 8 x 8 goes in.
        gameFiles.WriteFile("tall.ppm", PpmBands(2, 514, {kRed, kGreen}));
        gameFiles.WriteFile("small.ppm", PpmBands(8, 8, {kRed, kGreen}));
        // Sheets of two rows of frames: blue frames above, red-over-green frames below.
        gameFiles.WriteFile("sheet.ppm", PpmBands(8, 16, {kBlue, kBlue, kRed, kGreen}));
        // The frames match those of sheet.ppm, but the width keeps this one out of the atlas, so a
        // source rectangle is tried on both paths.
        gameFiles.WriteFile("wide_sheet.ppm", PpmBands(514, 16, {kBlue, kBlue, kRed, kGreen}));
        // Tiles 0 and 1 blue, tile 2 red over green, tile 3 blue.
        std::string tiles = "P6\n16 16\n255\n";
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                // With 8 x 8 tiles in two columns, tile 2 is x 0 to 7, y 8 to 15: red for y 8 to
                // 11, green from 12. The blue around it shows up when a wrong tile is picked.
                tiles.append(y < 8 || x >= 8 ? kBlue : y < 12 ? kRed : kGreen, 3);
            }
        }
        gameFiles.WriteFile("tiles.ppm", tiles);
    }

    Entity AddSprite(const std::string& texture, float x, float y)
    {
        // The sprite is centred on its transform, so it covers x - 1 to x + 1 and y - 1 to y + 1;
        // the tests place and sample by that.
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {x, y, 0.0f};
        world->AddComponent(entity, transform);
        ECS::Sprite2DComponent sprite;
        sprite.texturePath = texture;
        sprite.size = {2.0f, 2.0f};
        world->AddComponent(entity, sprite);
        return entity;
    }
    // The entity must have a Sprite2DComponent. Callers use the reference at once or within one
    // loop step, so nothing depends on it staying valid when more sprites are added.
    ECS::Sprite2DComponent& Sprite(Entity entity) { return *world->GetComponent<ECS::Sprite2DComponent>(entity); }

    const Effects::SpriteBatchRenderer& Renderer() const
    {
        const ECS::SpritePass* pass = system->FindPass<ECS::SpritePass>();
        EXPECT_NE(pass, nullptr);
        return *pass->GetRenderer();
    }
};

} // namespace

/// Top and bottom of a 2 x 2 picture centred on (x, y): red over green is upright.
struct UprightCase {
    const char* what;
    float x;
    float y;
    bool redOnTop;
    bool litOnly; ///< a mesh makes the scene a lit one
};

// Positions have to match what the test below adds. The tilemap starts at (-7, -3) with one 2 x 2
// tile, so that tile is centred on (-6, -2).
const UprightCase kUprightCases[] = {
    {"an image too large for the atlas", -6.0f, 2.0f, true, false},
    {"an image in the atlas", -3.0f, 2.0f, true, false},
    {"a frame of a sheet in the atlas", 0.0f, 2.0f, true, false},
    {"a frame of a sheet too wide for it", 3.0f, 2.0f, true, false},
    {"an image flipped vertically", 6.0f, 2.0f, false, false},
    {"a tile of the tileset's second row", -6.0f, -2.0f, true, false},
    {"the same image on a mesh quad", -3.0f, -2.0f, true, true},
};

TEST_P(SpritePixelTest, ImagesShowTheRightWayUpLitAndUnlitInTheAtlasAndOutOfIt)
{
    AddSprite("tall.ppm", -6.0f, 2.0f);
    AddSprite("small.ppm", -3.0f, 2.0f);
    for (const auto& [texture, x] : {std::pair{"sheet.ppm", 0.0f}, {"wide_sheet.ppm", 3.0f}}) {
        ECS::Sprite2DComponent& frame = Sprite(AddSprite(texture, x, 2.0f));
        // Rows count from the top, so the frame is rows 8 to 15, red over green. Taking the upper
        // row of frames would show blue and fail both halves.
        frame.srcY = 8.0f;
        frame.srcWidth = 8.0f;
        frame.srcHeight = 8.0f;
    }
    Sprite(AddSprite("small.ppm", 6.0f, 2.0f)).flipY = true;
    const Entity map = world->CreateEntity();
    ECS::TransformComponent at;
    at.position = {-7.0f, -3.0f, 0.0f};
    world->AddComponent(map, at);
    ECS::TilemapComponent tilemap;
    tilemap.width = 1;
    tilemap.height = 1;
    // Index 2 in two columns is column 2 % 2 = 0, row 2 / 2 = 1.
    tilemap.tiles = {2};
    tilemap.tilesetPath = "tiles.ppm";
    tilemap.tilesetColumns = 2;
    tilemap.worldTileWidth = tilemap.worldTileHeight = 2.0f;
    world->AddComponent(map, tilemap);

    // Unlit has to come first: the light and the quad added in the second round stay in the world.
    for (const bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        if (lit) {
            AddLight(0, {0.0f, 0.0f, 5.0f});
            // The reference: v 0 along a mesh's top edge, as model files have it.
            ECS::MeshComponent quad;
            for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                ECS::Vertex vertex;
                vertex.position = {x, y, 0.0f};
                vertex.normal = {0.0f, 0.0f, 1.0f};
                // v runs against y: the top edge, y = 1, gets v = 0 and the bottom, y = -1, gets v
                // = 1.
                vertex.uv = {(x + 1.0f) * 0.5f, (1.0f - y) * 0.5f};
                quad.vertices.push_back(vertex);
            }
            quad.indices = {0, 1, 2, 2, 3, 0};
            ECS::MaterialComponent material;
            material.baseColorTexturePath = "tall.ppm";
            world->AddComponent(AddMesh(quad, {-3.0f, -2.0f, 0.0f}, false), material);
        }
        for (int frame = 0; frame < 2; ++frame) {
            DrawAndCapture();
        }
        // Confirms that the two rounds ran in different scene modes; otherwise the same path could
        // be checked twice.
        EXPECT_EQ(recorder->sceneMode == ECS::SceneMode::Unlit, !lit);
        for (const UprightCase& c : kUprightCases) {
            if (c.litOnly && !lit) {
                continue;
            }
            SCOPED_TRACE(c.what);
            const Rgb top = At(c.x, c.y + 0.5f);
            const Rgb bottom = At(c.x, c.y - 0.5f);
            EXPECT_TRUE(c.redOnTop ? IsSpriteRed(top) : IsSpriteGreen(top)) << top;
            EXPECT_TRUE(c.redOnTop ? IsSpriteGreen(bottom) : IsSpriteRed(bottom)) << bottom;
        }
    }
    const Effects::SpriteTextureAtlas* atlas = system->FindPass<ECS::SpritePass>()->GetAtlas();
    ASSERT_NE(atlas, nullptr);
    // The pixels should look the same on either path, so the atlas itself is asked which images it
    // turned away.
    EXPECT_TRUE(atlas->IsExcluded("tall.ppm"));
    EXPECT_TRUE(atlas->IsExcluded("wide_sheet.ppm"));
    EXPECT_FALSE(atlas->IsExcluded("sheet.ppm"));
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(SpritePixelTest, WithoutTheBatchRendererSpritesDrawAsTheirMeshes)
{
    // The batch renderer is started again with its shaders missing, as on a device that cannot build them.
    ECS::SpritePass& pass = *system->FindPass<ECS::SpritePass>();
    pass.Shutdown();
    ECS::ScenePassSetup setup;
    setup.context = renderer->context.get();
    setup.renderer = renderer.get();
    setup.mainPipeline = system->FindPass<ECS::MeshPass>()->GetPipeline();
    setup.shaders = [](std::string_view file) {
        // rfind from position 0 can match only at the front, which makes it a prefix test. Files
        // whose names begin with sprite are reported missing; other names are looked up as usual.
        return file.rfind("sprite", 0) == 0 ? nullptr : Renderer::FindEmbeddedShader(file);
    };
    {
        Testing::LogCapture log;
        pass.Initialize(setup);
        EXPECT_TRUE(log.Contains("SpriteBatchRenderer initialization failed, sprite batching disabled"));
    }
    // With a batch renderer still present the pixels below would say nothing about drawing sprites
    // as meshes, so the test stops.
    ASSERT_EQ(pass.GetRenderer(), nullptr);

    AddSprite("tall.ppm", -4.0f, 0.0f);
    Sprite(AddSprite("small.ppm", 0.0f, 0.0f)).sortingLayer = 2;
    Sprite(AddSprite("small.ppm", 4.0f, 0.0f)).visible = false;
    const Entity hiddenTransform = AddSprite("small.ppm", 0.0f, 3.0f);
    world->GetComponent<ECS::TransformComponent>(hiddenTransform)->visible = false;
    DrawAndCapture();
    // No sprite reaches (7, -3): those added end at x = 5 and y = -1. The places of the hidden
    // sprites must match this pixel exactly.
    const Rgb background = At(7.0f, -3.0f);
    for (const float x : {-4.0f, 0.0f}) {
        SCOPED_TRACE(x);
        const Rgb top = At(x, 0.5f);
        const Rgb bottom = At(x, -0.5f);
        EXPECT_TRUE(IsSpriteRed(top)) << top;
        EXPECT_TRUE(IsSpriteGreen(bottom)) << bottom;
    }
    EXPECT_EQ(At(4.0f, 0.5f), background) << "a hidden sprite is not drawn";
    EXPECT_EQ(At(0.0f, 3.5f), background) << "nor one whose transform is hidden";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(SpritePixelTest, EachBatchShowsItsOwnTextureAndAnEmptyKeyDrawsWhite)
{
    // Red and blue alternate, so the texture has to change between neighbours; a binding carried
    // over from the previous batch would give a wrong colour.
    AddSprite("red.ppm", -5.0f, 0.0f);
    AddSprite("blue.ppm", -2.0f, 0.0f);
    AddSprite("red.ppm", 1.0f, 0.0f);
    AddSprite("blue.ppm", 4.0f, 0.0f);
    AddSprite("", 7.0f, 0.0f);
    AddSprite("small_green.ppm", 0.0f, 3.0f); // packed into the atlas
    Sprite(AddSprite("missing.ppm", 3.0f, 3.0f)).tint = {1.0f, 1.0f, 0.0f};
    for (int frame = 0; frame < 2; ++frame) {
        DrawAndCapture();
    }
    for (const float x : {-5.0f, 1.0f}) {
        const Rgb red = At(x, 0.0f);
        EXPECT_GT(red.r, 200) << red;
        EXPECT_LT(red.b, 40) << red;
    }
    for (const float x : {-2.0f, 4.0f}) {
        const Rgb blue = At(x, 0.0f);
        EXPECT_GT(blue.b, 200) << blue;
        EXPECT_LT(blue.r, 40) << blue;
    }
    const Rgb white = At(7.0f, 0.0f);
    EXPECT_GT(white.r, 230) << white;
    EXPECT_GT(white.b, 230) << white;
    const Rgb green = At(0.0f, 3.0f);
    EXPECT_GT(green.g, 200) << green;
    EXPECT_LT(green.r, 40) << green;
    const Rgb yellow = At(3.0f, 3.0f); // a missing image draws white under its tint
    EXPECT_GT(yellow.r, 230) << yellow;
    EXPECT_LT(yellow.b, 40) << yellow;
    const Effects::SpriteTextureAtlas* atlas = system->FindPass<ECS::SpritePass>()->GetAtlas();
    ASSERT_NE(atlas, nullptr);
    // small_green.ppm is the one region: the large images are excluded, and neither the empty path
    // nor the missing file takes a place.
    EXPECT_EQ(atlas->GetRegionCount(), 1u);
    EXPECT_TRUE(atlas->IsExcluded("red.ppm"));
}

TEST_P(SpritePixelTest, DropShadowDrawsBehindAtItsOffsetAndFlipMirrorsTheTexture)
{
    const Entity shadowed = AddSprite("", -4.0f, 0.0f);
    Sprite(shadowed).dropShadow = true;
    // The shadow is centred at (-4 + 1.5, 0 - 1.5) = (-2.5, -1.5). Its magenta has no green, so
    // the green channel separates it from the white sprite.
    Sprite(shadowed).shadowOffset = {1.5f, -1.5f};
    Sprite(shadowed).shadowColor = {1.0f, 0.0f, 1.0f, 1.0f};
    const Entity plain = AddSprite("halves.ppm", 2.0f, 0.0f);
    const Entity flipped = AddSprite("halves.ppm", 5.0f, 0.0f);
    Sprite(flipped).flipX = true;
    (void)plain;
    DrawAndCapture();
    const Rgb shadow = At(-2.2f, -1.8f); // only the shadow reaches here
    EXPECT_GT(shadow.r, 200) << shadow;
    EXPECT_GT(shadow.b, 200) << shadow;
    EXPECT_LT(shadow.g, 40) << shadow;
    const Rgb overlap = At(-3.5f, -0.5f); // the sprite covers its own shadow
    EXPECT_GT(overlap.g, 230) << overlap;
    // The unflipped sprite turns from red to green at its centre, x = 2; the flipped one turns
    // from green to red at x = 5.
    EXPECT_GT(At(1.5f, 0.0f).r, 200);
    EXPECT_GT(At(2.5f, 0.0f).g, 200);
    EXPECT_GT(At(4.5f, 0.0f).g, 200);
    EXPECT_GT(At(5.5f, 0.0f).r, 200);
}

TEST_P(SpritePixelTest, SpritesDrawIntoARenderTargetThroughItsOwnPipelines)
{
    constexpr uint32_t kSize = 64;
    Testing::OffscreenView offscreen;
    ASSERT_TRUE(offscreen.Create(renderer.get(), system, kSize));
    // Eight world units across 64 pixels make 8 pixels per unit. The camera at z = 10 has the
    // sprites at distance 10, inside the range from 0.1 to 100.
    offscreen.camera.SetOrthographic(-4.0f, 4.0f, -4.0f, 4.0f, 0.1f, 100.0f);
    offscreen.camera.SetLookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    AddSprite("red.ppm", -2.0f, 0.0f);
    AddSprite("small_green.ppm", 2.0f, 0.0f); // from the atlas
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(DrawInto({&offscreen}));
    }
    // The result is kept so that Destroy runs before the ASSERT can leave the test. The samples
    // below are taken after Destroy, from the pixels Read brought back.
    const bool read = offscreen.Read();
    offscreen.Destroy();
    ASSERT_TRUE(read);
    const auto at = [&](float worldX, float worldY) {
        // Maps -4..4 to 0..1 and then to pixels: x = -2 gives (-0.25 + 0.5) * 64 = 16 and x = 2
        // gives 48. A coordinate of 4 would give 64, one past the last pixel.
        const auto x = static_cast<size_t>((worldX / 4.0f * 0.5f + 0.5f) * kSize);
        const auto y = static_cast<size_t>((worldY / 4.0f * 0.5f + 0.5f) * kSize);
        return offscreen.At(x, y);
    };
    const Rgb red = at(-2.0f, 0.0f);
    EXPECT_GT(red.r, 200) << red;
    EXPECT_LT(red.g + red.b, 60) << red;
    const Rgb green = at(2.0f, 0.0f);
    EXPECT_GT(green.g, 200) << green;
    EXPECT_LT(green.r + green.b, 60) << green;
    const Rgb empty = at(0.0f, 3.0f);
    EXPECT_FALSE(empty.r > 200 || empty.g > 200) << empty;
}

TEST_P(SpritePixelTest, ASourceRectangleShowsItsPartOnceTheImageSizeIsKnown)
{
    const Entity entity = AddSprite("halves.ppm", 0.0f, 0.0f);
    // The rectangle is the right half of the 514-wide image, columns 257 to 513, all green. The
    // test never sets the image's width; the draw has to fill it in.
    Sprite(entity).srcX = 257.0f;
    Sprite(entity).srcWidth = 257.0f;
    Sprite(entity).srcHeight = 2.0f;
    DrawAndCapture();
    EXPECT_EQ(Sprite(entity).textureWidth, 514.0f);
    EXPECT_FALSE(Sprite(entity).sourceDirty);
    // With the whole image shown, -0.6 would be red, so green on both sides proves that the
    // rectangle was applied.
    for (const float x : {-0.6f, 0.6f}) {
        const Rgb right = At(x, 0.0f);
        EXPECT_GT(right.g, 200) << right;
        EXPECT_LT(right.r, 40) << right;
    }
}

TEST_P(SpritePixelTest, AlphaBelowOneHundredthIsDiscarded)
{
    // Taken before the test adds a sprite. The value is later compared at x = 4 as well, which
    // relies on an even background.
    DrawAndCapture();
    const Rgb background = At(-4.0f, 0.0f);
    Sprite(AddSprite("", -4.0f, 0.0f)).alpha = 0.009f;
    Sprite(AddSprite("", 4.0f, 0.0f)).alpha = 0.02f;
    DrawAndCapture();
    EXPECT_EQ(At(-4.0f, 0.0f), background);
    EXPECT_GT(At(4.0f, 0.0f).Sum(), background.Sum() + 3);
}

TEST_P(SpritePixelTest, LitSpriteUnderAWhiteLightIsItsColourPlusTheHighlight)
{
    const Entity unlit = AddSprite("", -3.0f, 0.0f);
    Sprite(unlit).tint = {0.5f, 0.5f, 0.5f};
    DrawAndCapture();
    const Rgb plain = At(-3.0f, 0.0f);
    AddLight(0, {0.0f, 0.0f, 5.0f}); // identity rotation: along -z
    recorder->settings.ambientIntensity = 0.0f;
    DrawAndCapture();
    const Rgb lit = At(-3.0f, 0.0f);
    // 0.5 + 0.04 in linear light, encoded once by the sRGB target: a few levels brighter, not a gamma step.
    EXPECT_GE(lit.r - plain.r, 2) << plain << " " << lit;
    // 0.5 encodes to about 188 and 0.54 to about 194, a step of 6. A second encoding would lift
    // 188 to about 223, far past the limit of 12.
    EXPECT_LE(lit.r - plain.r, 12) << plain << " " << lit;
    EXPECT_NE(Renderer().Pipeline(Effects::EffectPass::Main, 1), nullptr);
}

TEST_P(SpritePixelTest, ReloadKeepsTheRunningPipelineUntilANewSourceCompiles)
{
    AddSprite("", 0.0f, 0.0f);
    ECS::SpritePass& pass = *system->FindPass<ECS::SpritePass>();
    Testing::TempFolder sources;
    {
        Testing::LogCapture log;
        EXPECT_FALSE(pass.ReloadShaders(sources.Path().string())); // no sources: false, nothing logged
        EXPECT_FALSE(log.Contains("SpriteBatchRenderer"));
    }
    // Goes up four folders from this source file's own. The path comes from __FILE__, so the
    // source tree has to be present where the test runs.
    const std::filesystem::path shipped = std::filesystem::path(__FILE__).parent_path() / "../../../../Engine/shaders";
    // The set is copied as shipped and then only sprite.frag is replaced, so a failed compile can
    // be put down to that file.
    for (const char* name : {"sprite.vert", "sprite.frag", "sprite_lit.vert", "sprite_lit.frag", "sprite_instance.glsl",
                             "scene_uniforms.glsl", "scene_bindings.h"}) {
        std::filesystem::copy_file(shipped / name, sources.Path() / name);
    }
    sources.WriteFile("sprite.frag", "#version 450\nvoid main() { this is not glsl }\n");
    {
        Testing::LogCapture log;
        EXPECT_FALSE(pass.ReloadShaders(sources.Path().string()));
        EXPECT_TRUE(log.Contains("SpriteBatchRenderer: sprite.frag compilation failed"));
    }
    DrawAndCapture();
    // Green tells the two pipelines apart: white has it, and the red written by the new shader
    // below does not.
    EXPECT_GT(At(0.0f, 0.0f).g, 230); // the built-in white still draws
    sources.WriteFile("sprite.frag", "#version 450\nlayout(location = 0) out vec4 outColor;\n"
                                     "void main() { outColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // This uses the same folder and pass as the failed reload, so it also shows that a failure
    // does not block the next try.
    ASSERT_TRUE(pass.ReloadShaders(sources.Path().string()));
    DrawAndCapture();
    const Rgb red = At(0.0f, 0.0f);
    EXPECT_GT(red.r, 230) << red;
    EXPECT_LT(red.g, 40) << red;
}

// Runs the fixture's tests twice, with UseBindless false and then true.
INSTANTIATE_TEST_SUITE_P(BindlessOnAndOff, SpritePixelTest, ::testing::Bool());
