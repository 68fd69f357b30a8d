#pragma once

#include <span>

class PlayerServices;

namespace Orvek::Scripting {
struct ScriptServices;
}

/// When a frame-update step runs: every frame, or only while a game is played (no menu open, a game started,
/// no content-warning notice). Steps of the other phases always run.
enum class PlayerStepRuns { Always, WhilePlaying };

/// One step of a phase. false from call ends the phase at this step (a start that cannot go on, the splash
/// frame, a frame that cannot begin).
using PlayerStepFunction = bool (*)(PlayerServices& services, float dt);

struct PlayerStep {
    const char* name;
    PlayerStepFunction call;
    PlayerStepRuns runs = PlayerStepRuns::Always;
};

/// What scripts and graphs reach of one service: add writes it into the value the script host and the graph
/// executor are handed.
struct PlayerScriptServiceRow {
    const char* name;
    void (*add)(PlayerServices& services, Orvek::Scripting::ScriptServices& value);
};

/// One object the player owns; own adds it to the services.
struct PlayerServiceRow {
    const char* name;
    void (*own)(PlayerServices& services);
};

/// The player as an ordered table: what it owns (created in this order, destroyed in reverse) and the steps of
/// each phase in the order they run.
struct PlayerServiceTable {
    std::span<const PlayerServiceRow> services;
    std::span<const PlayerStep> start;  ///< GamePlayer::Initialize
    std::span<const PlayerStep> splash; ///< the first update after a successful start
    std::span<const PlayerStep> update; ///< GamePlayer::Update, before and behind the gate
    std::span<const PlayerStep> render; ///< GamePlayer::Render
    std::span<const PlayerStep> stop;   ///< GamePlayer::Shutdown
    /// After an exception ended the loop: what holds the window or script objects goes before the window.
    std::span<const PlayerStep> release;
    /// What scripts and graphs reach, one row per service: the splash and a restart hand the script host and the
    /// graph executor the value they build, stop and release take it back.
    std::span<const PlayerScriptServiceRow> scriptServices;
    /// A load cleared the World and its entity ids start again: what services keep per entity goes.
    std::span<const PlayerStep> worldReplaced;
    /// Level restart: fresh physics back-ends to every holder of the old ones, then the start scene again.
    std::span<const PlayerStep> restart;
    /// The gameplay systems whose switches start off: on at the end of the splash, off at shutdown.
    std::span<const PlayerStep> gameplayOn;
    std::span<const PlayerStep> gameplayOff;
    /// Whether a game is played this frame; asked once, before the first WhilePlaying step.
    bool (*gameIsPlayed)(PlayerServices& services);
};

const PlayerServiceTable& GetPlayerServiceTable();

/// Runs the steps in order with dt; false when a step ended the phase early.
bool RunPlayerPhase(std::span<const PlayerStep> steps, PlayerServices& services, float dt = 0.0f);
/// The script host and the graph executor get the value the table's script-service rows build (graphs without
/// the scene manager).
void BindScriptServices(PlayerServices& services);
/// The script host keeps only the accessibility save and the translations, for the scripts' last methods.
void ClearScriptServices(PlayerServices& services);
