#include "Scripting/ScriptBindingsWeather.h"

#include "ECS/Data/WeatherType.h"
#include "Scripting/ScriptServices.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {


/// Below 0 gives 0, above 1 gives 1; anything else, NaN included, is kept.
float ClampIntensity(float value)
{
    if (value < 0.0f) {
        return 0.0f;
    }
    if (value > 1.0f) {
        return 1.0f;
    }
    return value;
}

void WeatherSet(int kind, float seconds)
{
    if (ActiveScriptServices().weather != nullptr && IsWeatherType(kind)) {
        ActiveScriptServices().weather->SetWeather(static_cast<uint8_t>(kind), seconds);
    }
}

int WeatherGet() { return ActiveScriptServices().weather != nullptr ? ActiveScriptServices().weather->GetCurrentWeather() : 0; }

void WeatherSetRainIntensity(float value)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetRainIntensity(ClampIntensity(value));
    }
}

float WeatherGetRainIntensity() { return ActiveScriptServices().weather != nullptr ? ActiveScriptServices().weather->GetRainIntensity() : 0.0f; }

void WeatherSetSnowIntensity(float value)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetSnowIntensity(ClampIntensity(value));
    }
}

float WeatherGetSnowIntensity() { return ActiveScriptServices().weather != nullptr ? ActiveScriptServices().weather->GetSnowIntensity() : 0.0f; }

void WeatherSetFogDensity(float value)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetFogDensity(ClampIntensity(value));
    }
}

float WeatherGetFogDensity() { return ActiveScriptServices().weather != nullptr ? ActiveScriptServices().weather->GetFogDensity() : 0.0f; }

void WeatherSetFogColor(float r, float g, float b)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetFogColor(r, g, b);
    }
}

void WeatherSetFogRange(float start, float end)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetFogRange(start, end);
    }
}

void WeatherSetWind(float x, float y, float z, float strength)
{
    if (ActiveScriptServices().weather != nullptr) {
        ActiveScriptServices().weather->SetWind(x, y, z, strength);
    }
}

bool WeatherIsLightning() { return ActiveScriptServices().weather != nullptr && ActiveScriptServices().weather->IsLightningActive(); }

bool WeatherLightningJustFired() { return ActiveScriptServices().weather != nullptr && ActiveScriptServices().weather->LightningJustFired(); }

void WeatherSetLightningInterval(float minSeconds, float maxSeconds)
{
    if (ActiveScriptServices().weather == nullptr) {
        return;
    }
    const float low = minSeconds > 0.1f ? minSeconds : 0.1f;
    ActiveScriptServices().weather->SetLightningInterval(low, maxSeconds > low ? maxSeconds : low);
}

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
