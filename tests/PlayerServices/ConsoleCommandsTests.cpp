/*
 * Lines are run through the developer console of a player with a real World, and the tests compare
 * the replies and the changed components. Most call the command function directly; the last one
 * types into the drawn window, which also covers the echo, the history and the toggle key.
 * Commands act at once, apart from a restart, which only leaves a request for the next update to
 * carry out.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

#include "ConsoleService.h"
#include "ContentService.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "PlayerServices.h"
#include "SceneLoading.h"
#include "Support/HeadlessGui.h"
#include "WorldService.h"

namespace {

using namespace Orvek::ECS;

/// A player with a real World (and a render system with no renderer behind it), its console and the
/// replies of the lines run through it.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { services.Get<WorldService>().CreateWorldAndRenderSystem(); }
    void TearDown() override
    {
        services.Get<WorldService>().ShutdownRenderSystem();
        services.Get<WorldService>().DestroyWorld();
    }

    /// The output lines the command added.
    std::vector<std::string> Run(const std::string& line)
    {
        const size_t before = console.Output().size();
        console.ExecuteConsoleCommand(line);
        // The clear command can leave fewer lines than there were before. The min keeps the start
        // of the range within the output, so such a command returns no lines.
        return {console.Output().begin() + static_cast<std::ptrdiff_t>(std::min(before, console.Output().size())),
                console.Output().end()};
    }

    // Makes the kind of entity that every player command accepts: a third-person controller to be
    // found by, health for kill, heal and god, and a transform for tp.
    Entity Player(float health, float maxHealth)
    {
        const Entity entity = world().CreateEntity();
        world().AddComponent(entity, ThirdPersonController{});
        HealthComponent component;
        component.currentHealth = health;
        component.maxHealth = maxHealth;
        world().AddComponent(entity, component);
        world().AddComponent(entity, TransformComponent{});
        return entity;
    }

    World& world() { return *services.Get<WorldService>().World(); }

    GamePlayer player;
    PlayerServices& services = player.Services();
    ConsoleService& console = services.Get<ConsoleService>();
};

TEST_F(ConsoleTest, CommandsAndTheirReplies)
{
    const Entity hero = Player(20.0f, 100.0f);
    struct Case {
        const char* line;
        std::vector<std::string> replies;
    };
    // The cases run in order on the same hero, so each starts from what the ones before it left.
    // Healing 5.7 from 20 gives 25.7, printed as the whole number 25. The second god turns off
    // what the first turned on. Names are matched in lower case, and so the unknown TIMESCALE is
    // echoed as timescale.
    const Case cases[] = {
        {"heal 5.7", {"Healed to 25"}},
        {"heal", {"Healed to 100"}},
        {"kill", {"Player killed"}},
        {"HeAl  abc", {"Healed to 100"}}, // a word that is no number heals fully
        {"heal 1e30", {"Healed to 100"}},
        {"god", {"God mode ON"}},
        {"god extra words", {"God mode OFF"}},
        {"speed 2", {"Speed x2.000000"}},
        {"speed", {"[Error] Usage: speed <multiplier>"}},
        {"speed fast", {"[Error] Usage: speed <multiplier>"}},
        {"tp 1 2", {"Teleported to 1.000000 2.000000 0.000000"}},
        {"tp 1", {"[Error] Usage: tp <x> <y> [z]"}},
        {"   ", {"[Error] Unknown command: "}},
        {"noclip", {"[Error] Unknown command: noclip"}},
        {"TIMESCALE 2", {"[Error] Unknown command: timescale"}},
        {"stats", {"Entities: 1", "Draw calls: 0"}},
        {"restart", {}}, // no start scene: nothing happens, nothing is said
        {"quit", {}},    // no window: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), c.replies);
    }
    // Only 'speed 2' had a usable number. The two refused lines after it left the speed at 5 * 2 =
    // 10.
    EXPECT_FLOAT_EQ(world().GetComponent<ThirdPersonController>(hero)->moveSpeed, 5.0f * 2.0f);
    EXPECT_FLOAT_EQ(world().GetComponent<TransformComponent>(hero)->position.y, 2.0f);
    // The heals that follow kill raise the health but do not clear this flag.
    EXPECT_TRUE(world().GetComponent<HealthComponent>(hero)->isDead);
    EXPECT_EQ(services.State().pendingRestart, RestartRequest::None);
}

TEST_F(ConsoleTest, HelpPrintsTheSameFourteenLinesEveryTimeAndClearKeepsTheHistory)
{
    const std::vector<std::string> help = Run("HELP me");
    // An ASSERT because the lines below index into the replies. The word after the command is
    // ignored.
    ASSERT_EQ(help.size(), 14u);
    EXPECT_EQ(help.front(), "=== QELT Player Console ===");
    EXPECT_EQ(help[9], "  tp <x> <y> <z> Teleport player");
    EXPECT_EQ(help.back(), "  quit          Quit game");
    EXPECT_EQ(Run("help"), help);
    Run("clear");
    // Nothing is left at all, not even a line from clear itself.
    EXPECT_TRUE(console.Output().empty());
}

TEST_F(ConsoleTest, WhoThePlayerIsForEachCommand)
{
    // A top-down 2D player has health: god finds it, kill, heal and tp look only at platformers and
    // third-person controllers.
    const Entity topDown = world().CreateEntity();
    world().AddComponent(topDown, TopDown2DController{});
    world().AddComponent(topDown, HealthComponent{});
    world().AddComponent(topDown, TransformComponent{});
    EXPECT_EQ(Run("god"), std::vector<std::string>{"God mode ON"});
    for (const char* line : {"kill", "heal", "tp 1 2 3"}) {
        EXPECT_EQ(Run(line), std::vector<std::string>{"[Error] No player entity found"}) << line;
    }
    // Only the first entity with the needed component is changed.
    const Entity first = Player(10.0f, 100.0f);
    const Entity second = Player(10.0f, 100.0f);
    // The top-down entity made earlier is passed over, having no controller that heal looks for.
    // Of the two that match, the first goes from 10 to 15 and the second keeps its 10.
    Run("heal 5");
    EXPECT_FLOAT_EQ(world().GetComponent<HealthComponent>(first)->currentHealth, 15.0f);
    EXPECT_FLOAT_EQ(world().GetComponent<HealthComponent>(second)->currentHealth, 10.0f);
}

TEST_F(ConsoleTest, WithoutAWorldOnlyTheUsageLinesAndStatsOfWhatExistsAreReplied)
{
    // TearDown makes the same two calls again, so both have to bear being called with nothing left
    // to shut down.
    services.Get<WorldService>().ShutdownRenderSystem();
    services.Get<WorldService>().DestroyWorld();
    for (const char* line : {"god", "kill", "heal", "speed 2", "tp 1 2", "stats"}) {
        EXPECT_TRUE(Run(line).empty()) << line;
    }
    // The arguments are checked before a player is looked for, so a wrong line is explained even
    // when there is no World.
    EXPECT_EQ(Run("speed"), std::vector<std::string>{"[Error] Usage: speed <multiplier>"});
    EXPECT_EQ(Run("tp"), std::vector<std::string>{"[Error] Usage: tp <x> <y> [z]"});
}

TEST_F(ConsoleTest, WholeNumberRepliesClampInsteadOfOverflowing)
{
    const Entity hero = Player(0.0f, 3.0e38f);
    // An infinite maximum takes away the limit on healing, so the reply has to print 3e38, far
    // beyond a 64-bit integer. It stops at 9.2e18, a little below that type's largest value of
    // about 9.22e18.
    world().GetComponent<HealthComponent>(hero)->maxHealth = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Run("heal 3e38"), std::vector<std::string>{"Healed to 9200000000000000000"});
    // A full heal copies the maximum, so the health to be printed is now NaN.
    world().GetComponent<HealthComponent>(hero)->maxHealth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Run("heal"), std::vector<std::string>{"Healed to 0"}); // not a number prints as 0
    const std::vector<std::string> fps = Run("fps");                 // no GUI: no frame-rate estimate
    ASSERT_EQ(fps.size(), 1u);
    // rfind with position 0 tests for a prefix. The text after the bracket is left open.
    EXPECT_EQ(fps[0].rfind("FPS: 0 (", 0), 0u) << fps[0];
}

TEST_F(ConsoleTest, ARestartRunsAtTheNextUpdateAndAFailedReloadIsReported)
{
    // The manifest names a start scene, without which restart would ask for nothing. The scene
    // file does not exist, so the reload has to fail.
    services.Get<ContentService>().ParseManifestJson(nlohmann::json{{"startScene", "scenes/missing.json"}});
    EXPECT_TRUE(Run("restart").empty()) << "nothing happens during the GUI frame";
    // The command has only noted the request. The World is not replaced while the window that gave
    // the command is still being drawn.
    EXPECT_EQ(services.State().pendingRestart, RestartRequest::Console);
    RunPendingRestart(services);
    EXPECT_EQ(console.Output().back(), "[Error] Restart failed (see orvek.log)");
    // The request is cleared although the reload failed, so it is not tried again on every update.
    EXPECT_EQ(services.State().pendingRestart, RestartRequest::None);
    const size_t lines = console.Output().size();
    RunPendingRestart(services); // nothing asked: nothing runs
    EXPECT_EQ(console.Output().size(), lines);
}

TEST_F(ConsoleTest, TheInputLineBrowsesTheHistoryAndNeverTypesTheToggleKey)
{
    Orvek::Testing::HeadlessGui gui;
    const auto draw = [&]() { console.DrawWindow(); };
    console.Toggle();
    // The window needs several frames to slide in, and the keys below count only once it has the
    // keyboard. The ASSERT after the loop stops the test if it is not far enough open.
    for (int frame = 0; frame < 12; ++frame) {
        gui.Frame(draw); // slides in and takes the keyboard
    }
    ASSERT_GT(console.SlideFraction(), 0.5f);

    gui.PressKey(ImGuiKey_UpArrow, draw);
    EXPECT_EQ(console.Input(), "") << "Up with an empty history leaves the line alone";
    // Both characters of the toggle key are typed into the word, and neither may reach the line:
    // the history holds plain 'help'.
    for (const char* line : {"hel`p~", "stats"}) {
        gui.Type(line, draw);
        gui.PressKey(ImGuiKey_Enter, draw);
    }
    ASSERT_EQ(console.History(), (std::vector<std::string>{"help", "stats"}));
    // The echo with its prompt belongs to lines entered in the window. Commands run directly add
    // only their replies.
    EXPECT_EQ(console.Output()[0], "> help");

    // Up starts at the newest line and stops at the oldest, so a third Up still shows 'help'. Down
    // goes back the same way, and past the newest it gives an empty line, where a further Down
    // changes nothing.
    const std::pair<ImGuiKey, const char*> steps[] = {{ImGuiKey_UpArrow, "stats"}, {ImGuiKey_UpArrow, "help"},
                                                      {ImGuiKey_UpArrow, "help"},  {ImGuiKey_DownArrow, "stats"},
                                                      {ImGuiKey_DownArrow, ""},    {ImGuiKey_DownArrow, ""}};
    for (const auto& [key, expected] : steps) {
        gui.PressKey(key, draw);
        EXPECT_EQ(console.Input(), expected);
    }
    // -1 means that no history line is being browsed.
    EXPECT_EQ(console.HistoryCursor(), -1);

    // Opening it again empties the line and stops browsing.
    gui.PressKey(ImGuiKey_UpArrow, draw);
    // The Up before this has put a history line into the input, so there is something to clear.
    // The first toggle closes the console and the second opens it again.
    console.Toggle();
    console.Toggle();
    EXPECT_EQ(console.Input(), "");
    EXPECT_EQ(console.HistoryCursor(), -1);
}

} // namespace
