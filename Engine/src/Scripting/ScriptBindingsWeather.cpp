/*
 * Forwards script calls to the running game's weather through the IWeatherControl found in the
 * active script services. The service is fetched and tested for null at each call, so scripts may
 * call these functions when no weather system is present. Checks on script input sit on this side,
 * because the interface stores what it is given: intensities and fog density are clamped, weather
 * numbers are tested and the lightning interval is put in order. Fog colour, fog range and wind
 * pass through unchanged.
 */
#include "Scripting/ScriptBindingsWeather.h"

#include "ECS/Data/WeatherType.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

/// Below 0 gives 0, above 1 gives 1; anything else, NaN included, is kept.
float ClampIntensity(float value)
{
    // NaN fails both comparisons and so reaches the last return.
    if (value < 0.0f) {
        return 0.0f;
    }
    if (value > 1.0f) {
        return 1.0f;
    }
    return value;
}

// Scripts pass a plain int, so the number is tested before the cast to the enum. An unknown one is
// ignored and no transition starts; seconds is handed on unchecked.
void WeatherSet(int kind, float seconds)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr && IsWeatherType(kind)) {
        services.weather->SetWeather(static_cast<WeatherType>(kind), seconds);
    }
}

// The 0 returned without a service is the same number as WEATHER_CLEAR, so a script cannot tell
// the two apart.
int WeatherGet()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr ? static_cast<int>(services.weather->GetCurrentWeather()) : 0;
}

// The value read back later can differ from the one passed: 1.5 is stored as 1.
void WeatherSetRainIntensity(float value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetRainIntensity(ClampIntensity(value));
    }
}

float WeatherGetRainIntensity()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr ? services.weather->GetRainIntensity() : 0.0f;
}

void WeatherSetSnowIntensity(float value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetSnowIntensity(ClampIntensity(value));
    }
}

float WeatherGetSnowIntensity()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr ? services.weather->GetSnowIntensity() : 0.0f;
}

// Density shares the 0 to 1 range of the rain and snow intensities.
void WeatherSetFogDensity(float value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetFogDensity(ClampIntensity(value));
    }
}

float WeatherGetFogDensity()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr ? services.weather->GetFogDensity() : 0.0f;
}

void WeatherSetFogColor(float r, float g, float b)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetFogColor(r, g, b);
    }
}

// The two distances are neither clamped nor swapped, so the caller sets their order.
void WeatherSetFogRange(float start, float end)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetFogRange(start, end);
    }
}

// The vector is not normalised here, and strength travels beside it as a separate value.
void WeatherSetWind(float x, float y, float z, float strength)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather != nullptr) {
        services.weather->SetWind(x, y, z, strength);
    }
}

bool WeatherIsLightning()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr && services.weather->IsLightningActive();
}

bool WeatherLightningJustFired()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.weather != nullptr && services.weather->LightningJustFired();
}

void WeatherSetLightningInterval(float minSeconds, float maxSeconds)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.weather == nullptr) {
        return;
    }
    // The lower bound is at least 0.1 seconds, and the upper is never below the lower. So (3, 8)
    // passes unchanged, (5, 2) becomes (5, 5) and (0, 0.05) becomes (0.1, 0.1). Both tests are
    // written so that NaN fails them and takes the replacement value.
    const float low = minSeconds > 0.1f ? minSeconds : 0.1f;
    services.weather->SetLightningInterval(low, maxSeconds > low ? maxSeconds : low);
}

// The numbers are written out by hand and must equal those of WeatherType, since WeatherSet and
// WeatherGet cast between the enum and int without a table.
constexpr EnumValueRow kWeatherTypes[] = {
    {"WEATHER_CLEAR", 0}, {"WEATHER_CLOUDY", 1}, {"WEATHER_RAIN", 2},  {"WEATHER_HEAVY_RAIN", 3},
    {"WEATHER_SNOW", 4},  {"WEATHER_FOG", 5},    {"WEATHER_STORM", 6},
};

} // namespace

void RegisterWeatherBindings(asIScriptEngine* engine)
{
    constexpr const char* kName = "Orvek::Scripting::RegisterWeatherBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("WeatherType", kWeatherTypes)};
    RegisterEnums(engine, kName, kEnums);
    // The default of 2.0 seconds lives in the declaration string, because the C++ function has
    // none: a script's Weather_Set(2) arrives as WeatherSet(2, 2.0f).
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Weather_Set(int, float = 2.0)", WeatherSet),
        ORVEK_SCRIPT_ROW("int Weather_Get()", WeatherGet),
        ORVEK_SCRIPT_ROW("void Weather_SetRainIntensity(float)", WeatherSetRainIntensity),
        ORVEK_SCRIPT_ROW("float Weather_GetRainIntensity()", WeatherGetRainIntensity),
        ORVEK_SCRIPT_ROW("void Weather_SetSnowIntensity(float)", WeatherSetSnowIntensity),
        ORVEK_SCRIPT_ROW("float Weather_GetSnowIntensity()", WeatherGetSnowIntensity),
        ORVEK_SCRIPT_ROW("void Weather_SetFogDensity(float)", WeatherSetFogDensity),
        ORVEK_SCRIPT_ROW("float Weather_GetFogDensity()", WeatherGetFogDensity),
        ORVEK_SCRIPT_ROW("void Weather_SetFogColor(float, float, float)", WeatherSetFogColor),
        ORVEK_SCRIPT_ROW("void Weather_SetFogRange(float, float)", WeatherSetFogRange),
        ORVEK_SCRIPT_ROW("void Weather_SetWind(float, float, float, float)", WeatherSetWind),
        ORVEK_SCRIPT_ROW("bool Weather_IsLightning()", WeatherIsLightning),
        ORVEK_SCRIPT_ROW("bool Weather_LightningJustFired()", WeatherLightningJustFired),
        ORVEK_SCRIPT_ROW("void Weather_SetLightningInterval(float, float)", WeatherSetLightningInterval),
    };
    RegisterGlobalFunctions(engine, kName, kRows);
}

} // namespace Orvek::Scripting
