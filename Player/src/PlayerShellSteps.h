#pragma once

class PlayerServices;

// The player shell's own steps in the service table: its log lines, its state switches, the splash and the gate.
namespace PlayerShell {

void LogStarting(PlayerServices& services);
/// The manifest's frame cap, 30 or 5 frames per second while unfocused by "backgroundBehavior".
void InstallFrameRateCap(PlayerServices& services);
void LogSystemsInitialized(PlayerServices& services);
void MarkSplashPending(PlayerServices& services);
void MarkInitialized(PlayerServices& services);

/// A fullscreen switch chosen in the settings, applied before anything else of the frame.
void ApplyPendingFullscreen(PlayerServices& services);
/// The grave-accent key opens and closes the console in every state after the start.
void ToggleConsole(PlayerServices& services);
/// Runs the splash steps when the splash is pending; false then, so that frame does nothing else.
bool EndSplashScreen(PlayerServices& services);
/// No menu open, a game started and no content-warning notice shown.
bool GameIsPlayed(PlayerServices& services);
void RegenerateResources(PlayerServices& services, float dt);

void ClearSplashPending(PlayerServices& services);
/// Without menus the game starts at once.
void ShowMainMenu(PlayerServices& services);
void LogSplashEnded(PlayerServices& services);

void LogShuttingDown(PlayerServices& services);

} // namespace PlayerShell
