#pragma once

#include <string>

class asIScriptEngine;

// The UI module: UI_* (the World's UI canvases and their elements) and Loc_* (localised strings).
namespace Orvek::Scripting {

/// The localisation the Loc_* functions forward to; the table lives above the script layer, so its owner
/// hands the functions in. Unset, Loc_Get gives the key, Loc_GetWithFallback the fallback, Loc_GetLocale "en".
struct LocalizationFunctions {
    std::string (*getString)(const std::string& key) = nullptr;
    std::string (*getStringWithFallback)(const std::string& key, const std::string& fallback) = nullptr;
    void (*setLocale)(const std::string& locale) = nullptr;
    std::string (*getLocale)() = nullptr;
    bool (*hasString)(const std::string& key) = nullptr;
};

/// The module's 31 functions; failures are logged and registration goes on.
void RegisterUIBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
