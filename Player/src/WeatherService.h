#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class CameraService;

namespace Orvek::Simulation {
class WeatherSystem;
}

/// The weather of the running game: its kind and intensities, fog and lightning for scripts and graphs, and its
/// falling particles simulated around the render camera (not drawn).
class WeatherService final : public PlayerService {
public:
    explicit WeatherService(PlayerServices& services);
    ~WeatherService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Sizes the particle pool.
    void Start();
    /// One frame around the render camera; nothing without one.
    void Update(float dt);
    /// Empties the pool; the weather stays as it was.
    void Clear();

    Orvek::Simulation::WeatherSystem& Weather() { return *m_Weather; }

private:
    CameraService& m_CameraService;
    std::unique_ptr<Orvek::Simulation::WeatherSystem> m_Weather;
};
