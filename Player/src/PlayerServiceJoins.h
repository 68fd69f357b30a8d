#pragma once

class PlayerServices;

// Steps of the service table that join services neither of which can be made before the other: each takes both
// from the services and hands the one to the other. Every other step belongs to one service.
namespace PlayerShell {

/// The script engine, with the script system on the World (the scripts outlive the World, which holds their
/// objects, so they are made before it).
void StartScriptEngine(PlayerServices& services);
/// The camera to the active camera entity, held where a playing cinematic put it (the World and the gameplay
/// systems are made after the camera they use).
void FollowActiveCamera(PlayerServices& services);

} // namespace PlayerShell
