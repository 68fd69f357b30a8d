/*
 * Judges screenshots and logs of the sample game by fixed places in the window and fixed pieces of
 * text. The picture checks measure mean colours in rectangles given as shares of the window, so
 * they hold for one camera view and menu layout but not for one window size. The yes-or-no checks
 * can be polled until a picture fits, while the Expect functions record each mismatch as a test
 * failure and carry on. The two line lists are meant for LinesInOrder, which walks a log once from
 * front to back.
 */
#include "SampleGameChecks.h"

#include <algorithm>

#include "PlayerScreenshots.h"

namespace PlayerTesting {

// Samples a thin strip in each of two buttons and fails on the first that does not look like one.
// Green more than 12 above both other channels is ground showing through: (40, 60, 35) fails, (50,
// 55, 52) passes. A sum below 30 is a nearly black strip, where no menu has been drawn yet.
bool MainMenuShown(const Orvek::DecodedImage& image)
{
    for (const double top : {0.53, 0.60}) {
        const MeanColour button = RegionMean(image, 0.46, top, 0.08, 0.015);
        if (button.g > std::max(button.r, button.b) + 12.0 || button.r + button.g + button.b < 30.0) {
            return false;
        }
    }
    return true;
}

// Just under one percent of the window may stay unlit, which leaves room for a few truly dark
// pixels in the scene.
bool SceneFillsWindow(const Orvek::DecodedImage& image) { return LitShare(image) > 0.99; }

bool SkyShown(const Orvek::DecodedImage& image)
{
    // The clear colour is a dark grey-blue; the first frames of play are near white.
    const MeanColour sky = RegionMean(image, 0.0, 0.0, 1.0, 0.05);
    // The first condition turns down the dark clear colour, the second the near-white glare: (250,
    // 250, 252) is blue enough but only 2 above red.
    return sky.b > 180.0 && sky.b > sky.r + 15.0;
}

void ExpectLitCourtyard(const Orvek::DecodedImage& shot)
{
    // The fountain's white spray rises on the far left; the lawn's yellow-green blades, whose blue is far below
    // their green, cover the back right, unlike the bare ground in front.
    const size_t spray = WhitePixels(shot, 0.10, 0.25, 0.14, 0.25);
    // More than 30 pixels are asked for, so a few stray highlights in the rectangle do not pass as
    // the spray.
    EXPECT_GT(spray, 30u) << "white pixels of the fountain's spray";
    const MeanColour lawn = RegionMean(shot, 0.72, 0.42, 0.14, 0.05);
    const MeanColour bare = RegionMean(shot, 0.75, 0.75, 0.01, 0.01);
    // The same ratio splits the two grounds from both sides: with green at 100, the lawn's blue
    // has to be below 45 and the bare ground's above it. If the grass were not drawn, the lawn's
    // place would look like bare ground and fail here.
    EXPECT_LT(lawn.b, 0.45 * lawn.g) << lawn.r << " " << lawn.g << " " << lawn.b;
    EXPECT_GT(bare.b, 0.45 * bare.g) << bare.r << " " << bare.g << " " << bare.b;
    // Measured only for the failure message; SkyShown takes the mean of the same strip itself.
    const MeanColour sky = RegionMean(shot, 0.0, 0.0, 1.0, 0.05);
    EXPECT_TRUE(SkyShown(shot)) << "sky " << sky.r << " " << sky.g << " " << sky.b;
    // The sun's shadow of the blue tower reaches out from its foot on the left, on ground the camera sees: the
    // darkest patch of ground colour (green over red and blue; the boxes' dark sides are not) around the tower's
    // foot is far darker than open ground in the foreground, lit by the same sun at the same angle.
    double shadowed = 3 * 255.0;
    // The patches are as wide as the horizontal step and slightly taller than the vertical one, so
    // the scan leaves no gaps. They are kept small so that one can lie wholly inside the shadow; a
    // larger mean would mix in lit ground.
    for (double left = 0.20; left < 0.45; left += 0.004) {
        for (double top = 0.45; top < 0.62; top += 0.005) {
            const MeanColour patch = RegionMean(shot, left, top, 0.004, 0.006);
            if (patch.g >= patch.r && patch.g >= patch.b) {
                shadowed = std::min(shadowed, patch.r + patch.g + patch.b);
            }
        }
    }
    const MeanColour open = RegionMean(shot, 0.75, 0.75, 0.01, 0.01);
    // Open ground has to be more than one and a half times as bright as the shadow: a shadow sum
    // of 100 needs over 150 in the open.
    EXPECT_LT(shadowed * 1.5, open.r + open.g + open.b)
        << "shadowed " << shadowed << ", open " << open.r << " " << open.g << " " << open.b;
}

const std::vector<std::string>& SampleGameRunLines()
{
    // Entries stop before the parts that vary between machines and runs, such as paths, thread
    // counts and entity numbers. An entry may also be a later piece of the same log line as the
    // one before it, because the search goes on right behind the last match. The list is built on
    // the first call and lives until the program ends, so the returned reference stays valid.
    static const std::vector<std::string> lines = {"Orvek Player starting...",
                                                   "No .orvpak found, using loose files from: ",
                                                   "Game: Orvek Courtyard (1600x900, 60 FPS, VSync: ON)",
                                                   "ImGui initialized successfully",
                                                   "Script engine initialized",
                                                   "Jolt Physics initialized (threads: ",
                                                   "Created physics backend: Jolt Physics",
                                                   "Loaded 1 scenes from project manifest",
                                                   "Gameplay systems initialized",
                                                   "Player initialized",
                                                   "Loaded scene: scenes/courtyard.json (11 entities)",
                                                   "Loaded accessibility settings (",
                                                   "subtitles=ON",
                                                   "[VisualScript] Welcome to the courtyard!",
                                                   "Spinner created on entity ",
                                                   "Splash screen ended, game loaded",
                                                   "Spinner started on entity ",
                                                   "Player shutting down...",
                                                   "All scripts shut down",
                                                   "ImGui shut down"};
    return lines;
}

const std::vector<std::string>& RenderStartUpLines()
{
    // The lines for features switched off by configuration belong to the sequence too, so a run
    // with ray tracing, DDGI or volumetric fog turned on does not match this list.
    static const std::vector<std::string> lines = {"Initializing RenderSystem...",
                                                   "Initializing cascaded shadow map (2048x2048, 4 cascades)...",
                                                   "Point light shadow map initialized",
                                                   "Spot light shadow map initialized",
                                                   "Created default sphere entity: ",
                                                   "WeatherRenderer initialized",
                                                   "ParticleRenderer initialized",
                                                   "FluidRenderer initialized",
                                                   "GrassRenderer initialized",
                                                   "ShrubRenderer initialized",
                                                   "TreeRenderer initialized",
                                                   "SpriteBatchRenderer initialized",
                                                   "CreateSkyboxPipeline called",
                                                   "Skybox pipeline created",
                                                   "Shader hot-reload: ",
                                                   "MergedGeometryBuffer initialized: ",
                                                   "GPU frustum culling enabled",
                                                   "Texture-grouped indirect draw batching enabled",
                                                   "AsyncComputeScheduler",
                                                   "CommandBufferPool initialized: ",
                                                   "Ray tracing disabled by configuration",
                                                   "OIT manager initialized (",
                                                   "ClusteredLighting initialized (",
                                                   "DDGI: disabled by config",
                                                   "VolumetricFog: disabled by config",
                                                   "GPUParticleSystem initialized: ",
                                                   "RenderSystem initialized (bindless: "};
    return lines;
}

::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos) {
            // A second search from the start of the text tells the two failures apart. With the
            // text "B A" and the lines A, B, the search for B begins behind A and finds nothing,
            // but B does occur earlier, so it is reported as out of order.
            return ::testing::AssertionFailure()
                   << (text.find(line) == std::string::npos ? "missing: " : "out of order: ") << line << "\n"
                   << text;
        }
        // Moving past the whole match means that a line listed twice has to occur twice.
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

void ExpectAmbientSound(const std::string& log)
{
    // These are looked for in any order. The last one is logged at shutdown, so the log has to
    // come from a run that has already been closed.
    for (const char* line : {"SimpleAudio initialized (miniaudio backend)", "Audio back-end: Null",
                             "Registered audio clip: sounds/ambient.wav", "MIDIInput initialized (0 devices found)",
                             "SimpleAudio shutdown"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("Audio file not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to play audio"), std::string::npos) << log;
}

} // namespace PlayerTesting
