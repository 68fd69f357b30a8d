/*
 * Checks that asking for ray tracing, even with settings far out of range, leaves the picture as
 * it is without it. PlayGame edits the scene file in the game's copy, plays it until the green
 * block shows, and fills a RunResult with two colour samples and the log. The test plays the
 * unchanged game once as the reference, then each entry of RayTracingRequests loose and packed,
 * and compares colours and log lines. PlayGame reports failure through fatal assertions, which end
 * only PlayGame itself, so its caller has to find out before using the result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kGame = fs::path(ORVEK_TEST_FIXTURES) / "postfx-game";

// What one run leaves behind for comparison. PlayGame fills the log last, so an empty log marks a
// run that ended early, and the colours may then still be 0.
struct RunResult {
    PlayerTesting::MeanColour centre;
    PlayerTesting::MeanColour corner;
    std::string log;
};

/// Every resampling and radiance-cache key, each at 0, -1 or a huge value, on top of rtEnabled.
nlohmann::json HostileLightReuseSettings()
{
    nlohmann::json settings = {{"restirEnabled", true},
                               {"restirInitialCandidates", 4000000000u},
                               {"restirDistanceBias", 0},
                               {"restirTemporalReuse", true},
                               {"restirTemporalMaxHistory", -1},
                               {"restirTemporalDepthThreshold", 1e30},
                               {"restirTemporalNormalThreshold", -1},
                               {"restirSpatialReuse", true},
                               {"restirSpatialNeighbors", -1},
                               {"restirSpatialRadius", 1e30},
                               {"restirSpatialDepthThreshold", 0},
                               {"restirSpatialNormalThreshold", -1},
                               {"radianceCacheEnabled", true},
                               {"radianceCacheTileSize", 0},
                               {"radianceCacheMaxAge", -1},
                               {"radianceCacheDepthThreshold", 1e30},
                               {"radianceCacheNormalThreshold", 0},
                               {"radianceCacheHysteresis", -1},
                               {"radianceCacheExcludeDirectional", false},
                               {"surfelCacheEnabled", true},
                               {"surfelCacheMaxSurfels", -1},
                               {"surfelCacheRadius", 0},
                               {"surfelCacheUpdateFraction", 1e30},
                               {"surfelCacheMaxAge", -1},
                               {"surfelCacheExcludeDirectional", false},
                               {"surfelCacheCameraRadius", 1e30},
                               {"surfelCacheBlendWeight", -1},
                               {"surfelCacheNormalThreshold", 0},
                               {"surfelCachePlacementInterval", 0},
                               {"surfelCacheRaysPerSurfel", -1}};
    // Ray tracing itself has to be asked for here, since the request that uses these settings
    // passes askForRayTracing as false.
    settings["rtEnabled"] = true;
    return settings;
}

/// Every key of the traced effects, GI on, with negative, zero and huge distances and a power of 0.
const nlohmann::json kEffectSettings = {{"rtEnabled", true},
                                        {"rtReflectionsEnabled", true},
                                        {"rtReflectionMaxDistance", -5},
                                        {"rtReflectionRoughnessThreshold", 0.25},
                                        {"rtReflectionSDFFallback", true},
                                        {"rtReflectionSDFMaxDistance", 1e30},
                                        {"rtAOEnabled", true},
                                        {"rtAORadius", 0},
                                        {"rtAOPower", 0},
                                        {"rtGIEnabled", true},
                                        {"rtGIMaxDistance", 1e30},
                                        {"rtGIIntensity", 2.0},
                                        {"rtGIBounces", -1}};

/// Plays the 3D fixture, its render settings asking for ray tracing (with values out of range) or not, loose or
/// packed, to its first frames and back out; extra keys go into its render settings too.
void PlayGame(bool askForRayTracing, bool packed, RunResult& run,
              const nlohmann::json& extra = nlohmann::json::object())
{
    // The edits go to the copy handed to this callback, so the fixture stays untouched and the
    // next run starts from the same scene.
    PlayerTesting::GameRun game(kGame, packed, [&](const fs::path& copy) {
        const fs::path scenePath = copy / "scenes" / "start.json";
        nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
        if (askForRayTracing) {
            // A reference into the scene, so the assignments below change the document that is
            // written back at the end.
            nlohmann::json& settings = scene["renderSettings"];
            settings["rtEnabled"] = true;
            settings["rtMode"] = 1;
            settings["rtPathTracerMaxBounces"] = -1;
            settings["rtShadowMaxDistance"] = -5;
            // The denoising, temporal reuse and composite keys, with values at and past their ends.
            settings["rtDenoiserEnabled"] = false;
            settings["rtDenoiserType"] = 2;
            settings["rtDenoiserIterations"] = 1000000;
            settings["rtDenoiserTemporalAlpha"] = -1;
            settings["rtOIDNQuality"] = -1;
            settings["rtTemporalReuseEnabled"] = true;
            settings["rtTemporalReuseHistoryLength"] = 1e30;
            settings["rtTemporalReuseDisocclusionThreshold"] = 0;
            settings["rtTemporalReuseNormalThreshold"] = -1;
            settings["rtTemporalReuseShadows"] = false;
            // A number where the neighbouring keys hold true or false, as for the GI key below, so
            // the reader of the settings also meets a value of another JSON type.
            settings["rtTemporalReuseReflections"] = 0;
            settings["rtTemporalReuseAO"] = true;
            settings["rtTemporalReuseGI"] = -1;
            settings["rtShadowStrength"] = 1e30;
            settings["rtReflectionStrength"] = -1;
            settings["rtAOStrength"] = 0;
            // Close to the largest finite float, about 3.4e38, so multiplying it by even 10
            // overflows a float.
            settings["rtGIStrength"] = 1e38;
        }
        // Applied after the block above, so a key given in extra replaces the value set there.
        // With the default empty object nothing is added.
        for (const auto& [key, value] : extra.items()) {
            scene["renderSettings"][key] = value;
        }
        // The temporary stream is closed at the end of this statement, so the scene is completely
        // written when the callback returns.
        std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
    });
    ASSERT_TRUE(game.Play());
    PlayerProcess& player = game.Player();
    // Accepts a picture only when its middle is strongly green with little red or blue, so a black
    // or half-drawn window leads to another attempt.
    const auto drawn = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
        return c.g > 200.0 && c.r < 40.0 && c.b < 40.0;
    };
    Orvek::DecodedImage image;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, game.Folder() / "frame.png", drawn, image))
        << "no block on screen";
    // Both samples come from the one accepted picture. The centre lies in the green block, while
    // the corner covers the top left fifth of the width and height, so a change outside the block
    // shows up too.
    run.centre = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
    run.corner = PlayerTesting::RegionMean(image, 0.0, 0.0, 0.2, 0.2);
    EXPECT_TRUE(game.Close());
    // Taken after closing, so that messages logged during shutdown are searched as well.
    run.log = player.Log();
}

size_t Occurrences(const std::string& text, const std::string& line)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

/// A game whose render settings ask for ray tracing in some way, and what its log must not hold.
struct RayTracingRequest {
    const char* name;
    // Chooses the block of settings built into PlayGame. When false, the request can still turn
    // ray tracing on through rtEnabled in extra.
    bool askForRayTracing;
    nlohmann::json extra;
    // Pieces of text and not whole lines: a single match anywhere in the log fails the run.
    std::vector<std::string> absent;
};

// The first request relies on the settings inside PlayGame, while the other two bring their own
// through extra. Each names the messages of the subsystems its keys would touch, so a new group of
// settings belongs here with its own messages.
std::vector<RayTracingRequest> RayTracingRequests()
{
    return {
        {"a game that asks for ray tracing",
         true,
         nlohmann::json::object(),
         {"Initializing ray tracing subsystems", "Ray tracing subsystems initialized", "SVGF denoiser", "SVGF Denoiser",
          "RT Compositor", "RT Temporal Reuse", "OIDN denoiser not available", "OptiX denoiser not available"}},
        {"hostile resampling and cache settings",
         false,
         HostileLightReuseSettings(),
         {"ReSTIR", "Radiance cache", "RadianceCache", "Surfel", "LightBVH", "AdaptiveRayBudget"}},
        {"every traced effect key",
         false,
         kEffectSettings,
         {"RT Shadows initialized", "RT Reflections initialized", "RT AO initialized", "RT GI initialized",
          "RT Translucency initialized", "RT Caustics initialized"}},
    };
}

// Every request, loose and packed, against one run of the game that asks for nothing: the device has no ray
// tracing, so each is drawn as that game is.
class RayTracingGameTest : public PlayerTesting::GameTest {};

TEST_F(RayTracingGameTest, EveryRayTracingRequestIsDrawnAsTheGameWithoutIt)
{
    RunResult plain;
    PlayGame(false, false, plain);
    // A fatal assertion in PlayGame only returns from that function. Without this check, every
    // later run would be compared with an unfilled reference.
    if (HasFatalFailure()) {
        return;
    }
    for (const RayTracingRequest& request : RayTracingRequests()) {
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(std::string(request.name) + (packed ? ", packed" : ", loose"));
            // Made anew for each run, so a log left from the run before cannot hide a failure.
            RunResult asked;
            PlayGame(request.askForRayTracing, packed, asked, request.extra);
            // HasFatalFailure would not do here: once one run has failed it stays true for the
            // rest of the test, and the good runs after it would be skipped as well.
            if (asked.log.empty()) {
                continue; // the run failed and said why
            }
            // Exactly one such line shows that the request was turned down, and that this was not
            // logged again and again, such as once per frame.
            EXPECT_EQ(Occurrences(asked.log, "Ray tracing disabled by configuration"), 1u) << asked.log;
            for (const std::string& line : request.absent) {
                EXPECT_EQ(asked.log.find(line), std::string::npos) << line << "\n" << asked.log;
            }
            EXPECT_EQ(asked.log.find("[ERROR]"), std::string::npos) << asked.log;
            EXPECT_EQ(asked.log.find("Validation Error"), std::string::npos) << asked.log;
            // Each pair sets a sample of this run beside the same sample of the reference. The
            // tolerance of 4 out of 255 is far tighter than the limits in PlayGame, which would
            // pass a green of 201 as well as one of 255.
            for (const auto& [a, b] : {std::pair{asked.centre, plain.centre}, std::pair{asked.corner, plain.corner}}) {
                EXPECT_NEAR(a.r, b.r, 4.0);
                EXPECT_NEAR(a.g, b.g, 4.0);
                EXPECT_NEAR(a.b, b.b, 4.0);
            }
        }
    }
}

} // namespace
