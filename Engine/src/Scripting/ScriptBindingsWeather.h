#pragma once

#include <cstdint>

#include "ECS/Data/WeatherType.h"

class asIScriptEngine;

// The weather module: the enum WeatherType and Weather_* (read and set the running game's weather). Every
// function needs the weather service and takes its null path (nothing, 0, 0.0 or false) without it.
namespace Orvek::Scripting {

/// What the Weather_* functions reach; the weather system, which sits above the script layer, implements it.
/// Values are stored as given: the functions clamp before they set.
class IWeatherControl {
public:
    virtual ~IWeatherControl() = default;
    /// Starts a transition toward kind over seconds.
    virtual void SetWeather(WeatherType kind, float seconds) = 0;
    virtual WeatherType GetCurrentWeather() const = 0;
    virtual float GetRainIntensity() const = 0;
    virtual void SetRainIntensity(float value) = 0;
    virtual float GetSnowIntensity() const = 0;
    virtual void SetSnowIntensity(float value) = 0;
    virtual float GetFogDensity() const = 0;
    virtual void SetFogDensity(float value) = 0;
    virtual void SetFogColor(float r, float g, float b) = 0;
    virtual void SetFogRange(float start, float end) = 0;
    virtual void SetWind(float x, float y, float z, float strength) = 0;
    virtual bool IsLightningActive() const = 0;
    virtual bool LightningJustFired() const = 0;
    virtual void SetLightningInterval(float minSeconds, float maxSeconds) = 0;
};

/// The enum and the module's 14 functions; failures are logged and registration goes on.
void RegisterWeatherBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
