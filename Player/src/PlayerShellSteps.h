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
/// Runs the splash steps when the splash is pending; false then, so that frame does nothing else.
bool EndSplashScreen(PlayerServices& services);
/// No menu open, a game started and no content-warning notice shown.
bool GameIsPlayed(PlayerServices& services);
/// The content-warning notice while it is shown, else the accessibility overlays; inside the GUI frame.
void DrawContentWarningOrOverlays(PlayerServices& services);
void RegenerateResources(PlayerServices& services, float dt);
/// Every animator's state machine and clip player, with the frame's time step.
void UpdateAnimators(PlayerServices& services, float dt);

void ClearSplashPending(PlayerServices& services);
void LogSplashEnded(PlayerServices& services);
/// The table's gameplay switches: on when the splash ends, off at shutdown.
void SwitchGameplayOn(PlayerServices& services);
void SwitchGameplayOff(PlayerServices& services);
/// The scene's highest-priority active camera to the controllers and the flowers, which each place or pick
/// through it.
void PickCameraEntities(PlayerServices& services);

void LogShuttingDown(PlayerServices& services);

} // namespace PlayerShell
