// The console's commands: a fixed set of cheats and diagnostics read from one whitespace-separated line.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Build/BuildManifest.h"
#include "ConsoleService.h"
#include "ContentService.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "Platform/Window.h"
#include "WorldService.h"

namespace {

using namespace Orvek::ECS;

// Written by hand and not derived from the branches of ExecuteConsoleCommand, so a new command
// needs its own line here.
const char* const kHelpLines[] = {
    "=== QELT Player Console ===",
    "  help          Show commands",
    "  clear         Clear console",
    "  god           Toggle invulnerability",
    "  noclip        Toggle no-clip fly mode",
    "  kill          Kill player",
    "  heal [amt]    Heal player (default: full)",
    "  speed <mult>  Set speed multiplier",
    "  timescale <f> Set time scale (0.1-10)",
    "  tp <x> <y> <z> Teleport player",
    "  restart       Restart level",
    "  fps           Show FPS",
    "  stats         Show scene stats",
    "  quit          Quit game",
};

// Always gives six decimals, so 2 becomes "2.000000". The largest double needs 309 digits before
// the point, which 512 characters hold with room to spare.
std::string Fixed(double value)
{
    char text[512];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

/// The value with its fraction cut off. Out-of-range values are clamped first: converting them is undefined.
std::string Whole(double value)
{
    // Clamping leaves NaN as NaN, and converting that to an integer is undefined, so it is handled
    // first.
    if (std::isnan(value)) {
        return "0";
    }
    constexpr double kLimit = 9.2e18; // inside the range of long long
    // The cast drops the fraction without rounding: 59.94 becomes "59".
    return std::to_string(static_cast<long long>(std::clamp(value, -kLimit, kLimit)));
}

/// The first entity of the Controller's list that has a Needed component, that component; null when none.
template <class Controller, class Needed>
Needed* FirstWith(World& world)
{
    // An entity without the needed component is passed over, and the search goes on to the next
    // one in the list.
    for (const Entity entity : world.GetEntitiesWith<Controller>()) {
        if (Needed* component = world.GetComponent<Needed>(entity)) {
            return component;
        }
    }
    return nullptr;
}

/// The player entity's Needed component, searched list by list in the given controller order.
template <class Needed, class... Controllers>
Needed* FindPlayer(World& world)
{
    // The fold runs through the controller types from left to right. Once found is set, the
    // conditional keeps it and skips the remaining searches, so the order of the template
    // arguments is the order of preference.
    Needed* found = nullptr;
    ((found = found != nullptr ? found : FirstWith<Controllers, Needed>(world)), ...);
    return found;
}

// Multiplies the stored speed in place and keeps no base value, so calls compound: 2 and then 3
// gives six times the speed, and a following 0.5 brings it to three times.
template <class T>
void ScaleMoveSpeed(World& world, float multiplier)
{
    for (const Entity entity : world.GetEntitiesWith<T>()) {
        if (T* controller = world.GetComponent<T>(entity)) {
            controller->moveSpeed *= multiplier;
        }
    }
}

} // namespace

// Runs one console line: the first word picks the branch, and each branch reads its own arguments
// from the rest of the stream. Bad arguments are answered with a usage line before the World is
// looked at. A missing World ends the player commands without a reply, while a missing player gets
// an error line.
void ConsoleService::ExecuteConsoleCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    for (char& c : command) {
        // Only the command word is lowered, so "HEAL 20" works. The cast matters because tolower
        // is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    World* world = m_WorldService.World();
    // The "[Error]" tag is what LineColour searches for to draw a line in red.
    constexpr const char* kNoPlayer = "[Error] No player entity found";

    if (command == "help") {
        m_Output.insert(m_Output.end(), std::begin(kHelpLines), std::end(kHelpLines));
    } else if (command == "clear") {
        // Submit has already echoed the command by now, so the echo is cleared too.
        m_Output.clear();
    } else if (command == "god") {
        if (world == nullptr) {
            return;
        }
        HealthComponent* health = FindPlayer<HealthComponent, Platformer2DController, TopDown2DController,
                                             ThirdPersonController, FirstPersonController>(*world);
        if (health == nullptr) {
            AddLine(kNoPlayer);
            return;
        }
        // The component's flag is the only record of god mode; the reply reads it back after the
        // flip.
        health->isInvulnerable = !health->isInvulnerable;
        AddLine(health->isInvulnerable ? "God mode ON" : "God mode OFF");
    } else if (command == "kill") {
        if (world == nullptr) {
            return;
        }
        HealthComponent* health = FindPlayer<HealthComponent, Platformer2DController, ThirdPersonController>(*world);
        if (health == nullptr) {
            AddLine(kNoPlayer);
            return;
        }
        health->currentHealth = 0.0f;
        // The flag is set along with the health, so code that tests either one sees a dead player.
        health->isDead = true;
        AddLine("Player killed");
    } else if (command == "heal") {
        float amount = 9999.0f;
        if (!(words >> amount)) {
            // With no argument the starting value survives, but text that is not a number makes
            // the extraction store 0. Setting the default again makes "heal abc" act like plain
            // "heal".
            amount = 9999.0f;
        }
        if (world == nullptr) {
            return;
        }
        HealthComponent* health = FindPlayer<HealthComponent, Platformer2DController, ThirdPersonController>(*world);
        if (health == nullptr) {
            AddLine(kNoPlayer);
            return;
        }
        // Capped at the maximum: with 80 of 100 health, "heal 50" gives 100 and "heal 10" gives
        // 90.
        health->currentHealth = std::min(health->maxHealth, health->currentHealth + amount);
        AddLine("Healed to " + Whole(health->currentHealth));
    } else if (command == "speed") {
        float multiplier = 0.0f;
        if (!(words >> multiplier)) {
            AddLine("[Error] Usage: speed <multiplier>");
            return;
        }
        if (world == nullptr) {
            return;
        }
        // Each controller type is scaled on its own, and on every entity that has it, not just the
        // first one found.
        ScaleMoveSpeed<Platformer2DController>(*world, multiplier);
        ScaleMoveSpeed<ThirdPersonController>(*world, multiplier);
        AddLine("Speed x" + Fixed(multiplier));
    } else if (command == "tp") {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        if (!(words >> x >> y)) {
            AddLine("[Error] Usage: tp <x> <y> [z]");
            return;
        }
        // The third number is optional: a missing or unreadable one becomes 0, so "tp 3 4" goes to
        // (3, 4, 0).
        if (!(words >> z)) {
            z = 0.0f;
        }
        if (world == nullptr) {
            return;
        }
        TransformComponent* transform =
            FindPlayer<TransformComponent, Platformer2DController, ThirdPersonController>(*world);
        if (transform == nullptr) {
            AddLine(kNoPlayer);
            return;
        }
        transform->position = {x, y, z};
        // The position is written straight into the field, so the flag has to be raised by hand
        // for the matrix to follow.
        transform->matrixDirty = true;
        AddLine("Teleported to " + Fixed(x) + " " + Fixed(y) + " " + Fixed(z));
    } else if (command == "restart") {
        // Run at the start of the next update, with the reply after it; the GUI frame goes on with the World.
        if (!m_ContentService.Manifest().startScene.empty()) {
            // This only records the request; with no start scene in the manifest nothing is
            // recorded and no reply is given.
            m_State.pendingRestart = RestartRequest::Console;
        }
    } else if (command == "fps") {
        const float framerate = ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().Framerate : 0.0f;
        // Cutting the text to five characters shortens the time without rounding: at 60 frames per
        // second 16.666667 is shown as "16.66".
        AddLine("FPS: " + Whole(framerate) + " (" + Fixed(1000.0 / framerate).substr(0, 5) + " ms)");
    } else if (command == "stats") {
        if (world != nullptr) {
            AddLine("Entities: " + std::to_string(world->GetAllEntities().size()));
        }
        // Checked apart from the World, so either figure can be shown without the other.
        if (const RenderSystem* renderSystem = m_WorldService.RenderSystem()) {
            AddLine("Draw calls: " + std::to_string(renderSystem->GetDrawCallCount()));
        }
    } else if (command == "quit") {
        if (m_Host.window) {
            m_Host.window->Close();
        }
    } else {
        AddLine("[Error] Unknown command: " + command);
    }
}
