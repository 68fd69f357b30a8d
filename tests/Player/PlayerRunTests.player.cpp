#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Build/PackKey.h"
#include "Build/PackWriter.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "SampleGameChecks.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::ReadText;
using PlayerTesting::WaitForLog;

const fs::path kSampleGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "samples" / "game";
const fs::path kSplitScreenGame = fs::path(ORVEK_TEST_FIXTURES) / "split-screen-game";
const fs::path kContentGame = fs::path(ORVEK_TEST_FIXTURES) / "content-game";

using PlayerTesting::MainMenuShown;

class PlayerRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlayerTesting::HaveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
    }

    /// Presses keys (X keysym names) in the player's window, one after the other.
    static void PressKeys(const PlayerProcess& player, const std::string& keys)
    {
        bool ok = false;
        player.Tool("key " + keys, ok);
        EXPECT_TRUE(ok) << keys;
    }

    /// The main menu gates the game: Enter starts it, and the scripts' first updates follow.
    static void StartGame(const PlayerProcess& player)
    {
        PressKeys(player, "Return");
        EXPECT_TRUE(WaitForLog(player, "Spinner started on entity ", 60.0)) << player.Log();
    }

    /// Starts the player, waits for its window and asks it to close; returns the exit code.
    static int RunUntilClosed(PlayerProcess& player, const std::string& waitForLine = {})
    {
        EXPECT_TRUE(player.Start());
        EXPECT_TRUE(player.WaitForWindow(60.0)) << ReadText(player.Folder() / "stderr.txt");
        if (!waitForLine.empty()) {
            EXPECT_TRUE(WaitForLog(player, waitForLine, 60.0)) << player.Log();
        }
        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        return player.WaitForExit(60.0);
    }
};

TEST_F(PlayerRunTest, LooseSampleGameStartsDrawsAndClosesCleanly)
{
    PlayerTesting::GameRun run(kSampleGame, false);
    ASSERT_TRUE(run.Start());
    PlayerProcess& player = run.Player();
    const fs::path& temp = run.Folder();
    ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 60.0)) << player.Log();
    // A click on New Game, the main menu's first button in the engine's 1600 x 900 window, starts the game. The
    // button takes clicks once it has been drawn, which a loaded machine can put off well past the splash's end;
    // a click that still comes before the menu's input is ready is lost, so it is repeated until the game starts.
    Orvek::DecodedImage menu;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, temp / "menu.png", MainMenuShown, menu, 60.0));
    bool started = false;
    for (int attempt = 0; attempt < 12 && !started; ++attempt) {
        bool clicked = false;
        player.Tool("click 800 310", clicked);
        EXPECT_TRUE(clicked);
        started = WaitForLog(player, "Spinner started on entity ", 5.0);
    }
    EXPECT_TRUE(started) << player.Log();
    // A few seconds of play: the sample's crate falls onto the ground and settles while physics steps.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    bool ok = false;
    // The window keeps the engine's own title; the manifest's name is the game's name for menus and log.
    EXPECT_EQ(player.Tool("title", ok), "QELT v0.9.5\n");
    EXPECT_TRUE(ok);
    Orvek::DecodedImage shot;
    const bool drawn = PlayerTesting::ScreenshotUntil(player, temp / "shot.png", PlayerTesting::SceneFillsWindow, shot);
    EXPECT_TRUE(drawn) << "lit share of the last screenshot: " << PlayerTesting::LitShare(shot);
    PlayerTesting::ExpectLitCourtyard(shot);
    // The lift platform's script moves it by position tweens; the first leg's completion says so.
    EXPECT_TRUE(WaitForLog(player, "Platform reached the top on entity ", 60.0)) << player.Log();

    EXPECT_TRUE(run.Close());

    const std::string log = player.Log();
    EXPECT_TRUE(PlayerTesting::LinesInOrder(log, PlayerTesting::SampleGameRunLines()));
    EXPECT_TRUE(PlayerTesting::LinesInOrder(log, PlayerTesting::RenderStartUpLines()));
    EXPECT_NE(log.find("Created procedural skybox (64x64 per face)"), std::string::npos) << log;
    PlayerTesting::ExpectAmbientSound(log);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A game copied with the player alone, no shaders folder beside it, draws with the shaders built into the
// player; GLSL sources laid beside it (a development layout) still replace them while it runs.
TEST_F(PlayerRunTest, TheSampleGameWithoutAShadersFolderDrawsAndAnEditedSourceBesideItIsPickedUp)
{
    PlayerTesting::PlayerBinary binary = PlayerTesting::BuiltPlayer();
    binary.shaders.clear();
    PlayerTesting::GameRun run(kSampleGame, false, {}, binary);
    PlayerProcess& player = run.Player();
    const fs::path& temp = run.Folder();
    {
        ASSERT_FALSE(fs::exists(temp / "shaders"));
        ASSERT_TRUE(run.Play());
        // The menu fills the window too, and a loaded machine presents the first frame of play late: the picture
        // is one without the menu, past the first frames' glare.
        ASSERT_TRUE(WaitForLog(player, "Spinner started on entity ", 60.0)) << player.Log();
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
            player, temp / "shot.png",
            [](const Orvek::DecodedImage& image) {
                return PlayerTesting::SceneFillsWindow(image) && !PlayerTesting::MainMenuShown(image) &&
                       PlayerTesting::SkyShown(image);
            },
            shot))
            << "lit share of the last screenshot: " << PlayerTesting::LitShare(shot);
        PlayerTesting::ExpectLitCourtyard(shot);
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Shader hot-reload: shader source directory not found, hot-reload disabled"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }

    const fs::path sources = temp / "Engine" / "shaders";
    fs::create_directories(temp / "Engine");
    fs::copy(fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "Engine" / "shaders", sources,
             fs::copy_options::recursive);
    fs::remove(temp / "orvek.log");
    ASSERT_TRUE(run.Play());
    ASSERT_TRUE(WaitForLog(player, "Shader hot-reload: watching ", 30.0)) << player.Log();
    // Every variant of the main fragment shader paints the meshes magenta, whichever one this device runs.
    const std::string magenta = "#version 450\nlayout(location = 0) out vec4 outColor;\n"
                                "layout(location = 1) out vec2 outVelocity;\n"
                                "void main() { outColor = vec4(1.0, 0.0, 1.0, 1.0); outVelocity = vec2(0.0); }\n";
    for (const char* file : {"triangle.frag", "triangle_bindless.frag", "triangle_no_cube_array.frag",
                             "triangle_bindless_no_cube_array.frag"}) {
        const fs::path path = sources / file;
        const auto before = fs::last_write_time(path);
        std::ofstream(path, std::ios::trunc) << magenta;
        fs::last_write_time(path, before + std::chrono::seconds(2));
    }
    // Below ten frames a second (a loaded machine) the game's time runs slower than the clock.
    EXPECT_TRUE(WaitForLog(player, "Shader hot-reload: main shaders reloaded successfully", 90.0)) << player.Log();
    const auto isMagenta = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour ground = PlayerTesting::RegionMean(image, 0.05, 0.85, 0.25, 0.1);
        return ground.r > 200.0 && ground.g < 60.0 && ground.b > 200.0;
    };
    Orvek::DecodedImage shot;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, temp / "magenta.png", isMagenta, shot));
    EXPECT_TRUE(run.Close());
}

TEST_F(PlayerRunTest, TwoCamerasWithHalfScreenViewportsDrawSideBySide)
{
    // Each camera sees only its own glowing box, 40 units from the other: a single full-screen view would
    // show red or nothing, never green on the right.
    PlayerTesting::GameRun run(kSplitScreenGame, false);
    // Past the main menu: its backdrop would dim both views.
    ASSERT_TRUE(run.Play(60.0));
    PlayerProcess& player = run.Player();

    constexpr double kMargin = 60.0;
    const auto leftOf = [](const Orvek::DecodedImage& image) {
        return PlayerTesting::RegionMean(image, 0.2, 0.4, 0.1, 0.2);
    };
    const auto rightOf = [](const Orvek::DecodedImage& image) {
        return PlayerTesting::RegionMean(image, 0.7, 0.4, 0.1, 0.2);
    };
    Orvek::DecodedImage shot;
    const bool split = PlayerTesting::ScreenshotUntil(
        player, run.Folder() / "shot.png",
        [&](const Orvek::DecodedImage& image) {
            const PlayerTesting::MeanColour left = leftOf(image);
            const PlayerTesting::MeanColour right = rightOf(image);
            return left.r > std::max(left.g, left.b) + kMargin && right.g > std::max(right.r, right.b) + kMargin;
        },
        shot);
    const PlayerTesting::MeanColour left = leftOf(shot);
    const PlayerTesting::MeanColour right = rightOf(shot);
    EXPECT_TRUE(split) << "left view (" << left.r << ", " << left.g << ", " << left.b << ") should be red, right view ("
                       << right.r << ", " << right.g << ", " << right.b << ") green";

    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_NE(log.find("Loaded scene: scenes/split.json (5 entities)"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

TEST_F(PlayerRunTest, TheMainMenuHoldsTheGameUntilEnterEscapePausesAndTheConsoleRestarts)
{
    PlayerTesting::GameRun run(kSampleGame, false);
    ASSERT_TRUE(run.Start());
    PlayerProcess& player = run.Player();
    const fs::path& temp = run.Folder();
    ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 60.0)) << player.Log();

    // The menus' backdrop darkens the ground below them; the running game shows it as it is.
    const auto ground = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour mean = PlayerTesting::RegionMean(image, 0.05, 0.85, 0.25, 0.1);
        return mean.r + mean.g + mean.b;
    };
    constexpr double kDimmed = 60.0;
    Orvek::DecodedImage menu;
    // The frames right after the splash may not show the menu yet: a picture from before its backdrop would make
    // the running game look no brighter than the menu.
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "menu.png",
        [&](const Orvek::DecodedImage& image) { return MainMenuShown(image) && ground(image) > 0.0; }, menu, 60.0));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(player.Log().find("Spinner started on entity "), std::string::npos) << "the game must wait";

    StartGame(player);
    Orvek::DecodedImage running;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "running.png",
        [&](const Orvek::DecodedImage& image) { return ground(image) > ground(menu) + kDimmed; }, running))
        << "main menu " << ground(menu) << ", running " << ground(running);

    PressKeys(player, "Escape");
    Orvek::DecodedImage paused;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "paused.png",
        [&](const Orvek::DecodedImage& image) { return ground(image) < ground(running) - kDimmed; }, paused))
        << "running " << ground(running) << ", paused " << ground(paused);

    // The console opens over the pause menu; its restart reloads the start scene at the next update.
    // Keys that reach a loaded machine in one frame with the toggle are lost before the console's input line
    // has the focus, so the command is typed once the console is open, and again when it was lost.
    PressKeys(player, "grave");
    const auto loads = [&]() {
        const std::string log = player.Log();
        size_t count = 0;
        for (size_t at = log.find("Loaded scene: scenes/courtyard.json"); at != std::string::npos;
             at = log.find("Loaded scene: scenes/courtyard.json", at + 1)) {
            ++count;
        }
        return count;
    };
    for (int attempt = 0; attempt < 3 && loads() < 2; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        PressKeys(player, "r e s t a r t Return");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (loads() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(loads(), 2u) << player.Log();

    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("ImGui shut down"), std::string::npos) << log;
}

TEST_F(PlayerRunTest, PackedSampleGameLoadsEverythingFromThePack)
{
    // The packed scene declares a content warning; the pack's own settings file wins over none beside it.
    PlayerTesting::GameRun run(kSampleGame, true, [](const fs::path& game) {
        std::string scene = ReadText(game / "scenes" / "courtyard.json");
        scene.insert(scene.find('{') + 1, "\"contentWarnings\": {\"flags\": 4, \"customWarnings\": [\"Bats\"]},");
        PlayerTesting::WriteFile(game / "scenes" / "courtyard.json", scene);
    });
    ASSERT_TRUE(run.Start());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 60.0)) << player.Log();
    // The packed scripts run: their creation at the splash, their first updates once the game starts.
    StartGame(player);
    // The same picture as the loose game: the scene fills the window.
    Orvek::DecodedImage shot;
    const bool drawn =
        PlayerTesting::ScreenshotUntil(player, run.Folder() / "shot.png", PlayerTesting::SceneFillsWindow, shot);
    EXPECT_TRUE(drawn) << "lit share of the last screenshot: " << PlayerTesting::LitShare(shot);
    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_EQ(log.find("No .orvpak found"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded scene: scenes/courtyard.json (11 entities)"), std::string::npos) << log;
    EXPECT_TRUE(PlayerTesting::LinesInOrder(log, PlayerTesting::RenderStartUpLines()));
    EXPECT_NE(log.find("Scene has content warnings — showing overlay"), std::string::npos) << log;
    EXPECT_NE(log.find("subtitles=ON"), std::string::npos) << log;
    // The scripts come from the pack too.
    EXPECT_NE(log.find("Spinner created on entity "), std::string::npos) << log;
    EXPECT_NE(log.find("Player shutting down..."), std::string::npos) << log;
    // The ambience is read from the pack too.
    PlayerTesting::ExpectAmbientSound(log);
    // Every script function registers: a refused declaration is an ERROR line.
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

TEST_F(PlayerRunTest, ScriptsIncludesImageAndSvgTexturesWorkLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        // Packed: nothing of the game lies beside the pack.
        PlayerTesting::GameRun run(kContentGame, packed);
        // Past the main menu: its backdrop would dim both squares.
        ASSERT_TRUE(run.Play(60.0));
        PlayerProcess& player = run.Player();

        // The left square shows its green image, the right one its magenta SVG.
        constexpr double kMargin = 60.0;
        const auto leftOf = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.30, 0.45, 0.08, 0.1);
        };
        const auto rightOf = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.62, 0.45, 0.08, 0.1);
        };
        Orvek::DecodedImage shot;
        const bool textured = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                const PlayerTesting::MeanColour left = leftOf(image);
                const PlayerTesting::MeanColour right = rightOf(image);
                return left.g > std::max(left.r, left.b) + kMargin && right.r > right.g + kMargin &&
                       right.b > right.g + kMargin;
            },
            shot);
        const PlayerTesting::MeanColour left = leftOf(shot);
        const PlayerTesting::MeanColour right = rightOf(shot);
        EXPECT_TRUE(textured) << "left (" << left.r << ", " << left.g << ", " << left.b << ") should be green, right ("
                              << right.r << ", " << right.g << ", " << right.b << ") magenta";

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        for (const char* line : {"Included 'scripts/lib/greeting.as' (relative to source)",
                                 "Greeter says hello from an include", "Loaded texture: textures/green.ppm (4x4)",
                                 "SVGLoader: Rasterized 'textures/magenta.svg' at scale 1.0 -> 16x16"}) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

/// A folder below base whose real path is longer than the system names (PATH_MAX), reached by a short path
/// through two links; GNU rm removes what std::filesystem cannot reach in one path.
class DeepFolder {
public:
    explicit DeepFolder(const fs::path& base) : base(base)
    {
        const std::string level(200, 'd');
        fs::path chain;
        for (int i = 0; i < 10; ++i) {
            chain /= level;
        }
        fs::create_directories(base / "first" / chain);
        fs::create_directory_symlink(base / "first" / chain, base / "l1");
        fs::create_directories(base / "l1" / chain);
        fs::create_directory_symlink(base / "l1" / chain, base / "l2");
        fs::create_directories(base / "l2" / level / level);
        short_ = base / "l2" / level / level;
        realLength = base.string().size() + std::string("/first").size() + 22 * (level.size() + 1);
    }
    ~DeepFolder() { [[maybe_unused]] const int ignored = std::system(("rm -rf '" + base.string() + "'").c_str()); }

    const fs::path base;
    fs::path short_;           ///< the folder, through the links
    std::size_t realLength{0}; ///< the length of its real path
};

TEST_F(PlayerRunTest, AGameInAFolderDeeperThanTheSystemNamesRunsLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        Orvek::Testing::TempFolder temp;
        const DeepFolder deep(temp.Path() / "deep");
        ASSERT_GT(deep.realLength, 4248u);
        if (packed) {
            const auto pack = Orvek::Build::PackGameFolder(kSampleGame, Orvek::Build::DefaultPackKey());
            ASSERT_TRUE(pack.has_value());
            ASSERT_TRUE(pack->WriteTo(deep.short_ / "game.orvpak"));
        } else {
            fs::copy(kSampleGame, deep.short_, fs::copy_options::recursive);
        }
        PlayerProcess player(deep.short_);
        ASSERT_TRUE(player.UseOwnDisplay()); // the keys reach this window alone
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player)) << player.Log();
        EXPECT_TRUE(WaitForLog(player, "Spinner started on entity ", 60.0)) << player.Log();
        bool ok = false;
        player.Tool("close", ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
        const std::string log = player.Log();
        EXPECT_NE(log.find(packed ? "Opened pack: ./game.orvpak" : "using loose files from: ."), std::string::npos)
            << log;
        EXPECT_EQ(log.find("[FATAL]"), std::string::npos) << log;
    }
}

TEST_F(PlayerRunTest, FailedStartsKeepTheWindowAndExitWithZero)
{
    struct Case {
        const char* name;
        void (*prepare)(const Orvek::Testing::TempFolder&);
        const char* expected;
    };
    const Case cases[] = {
        {"no content", [](const Orvek::Testing::TempFolder&) {}, "[FATAL] [PLAYER] "},
        {"broken manifest",
         [](const Orvek::Testing::TempFolder& folder) { folder.WriteFile("game.manifest", "{ \"windowTitle\": "); },
         "Error parsing game.manifest: "},
        {"manifest of the wrong type",
         [](const Orvek::Testing::TempFolder& folder) { folder.WriteFile("game.manifest", "{\"startScene\": 4}"); },
         "Error parsing game.manifest: "},
        {"pack with a bad CRC",
         [](const Orvek::Testing::TempFolder& folder) {
             Orvek::Build::PackWriter pack;
             pack.Add("_build/manifest.json", "{\"windowTitle\": \"Broken\"}").crc32 = 0x12345678u;
             pack.WriteTo(folder / "game.orvpak");
         },
         "Build manifest missing from pack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvek::Testing::TempFolder folder;
        c.prepare(folder);
        // A start that never read the meta values must not write them over the player's, in the game's own save
        // folder (a manifest that cannot be read names it by the default title) or the one all games once shared.
        const std::string meta = R"({"ints": {"kept": 1}})";
        const std::string title = c.name == std::string("pack with a bad CRC") ? "Broken" : "Orvek Game";
        const std::string saveFolders[] = {"orvek/saves/" + title, "orvek/saves"};
        for (const std::string& saves : saveFolders) {
            folder.WriteFile(saves + "/meta.orvsave", meta);
        }
        PlayerProcess player(folder.Path());
        EXPECT_EQ(RunUntilClosed(player), 0);
        for (const std::string& saves : saveFolders) {
            EXPECT_EQ(PlayerTesting::ReadText(folder / saves / "meta.orvsave"), meta) << saves;
        }
        const std::string log = player.Log();
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(log.find("Player initialized"), std::string::npos) << log;
        EXPECT_EQ(log.find("Splash screen ended"), std::string::npos) << log;
        EXPECT_NE(log.find("Player shutting down..."), std::string::npos) << log;
    }
}

} // namespace
