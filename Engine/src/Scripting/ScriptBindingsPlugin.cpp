/*
 * Answers script questions about plug-ins from the plug-in system in the active script services,
 * and keeps loading and unloading out of scripts' reach by binding those names to functions that
 * only log.
 */
#include "Scripting/ScriptBindingsPlugin.h"

#include "Logging/Logger.h"
#include "Plugin/PluginSystem.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

bool Plugin_IsLoaded(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.plugins != nullptr && services.plugins->IsPluginLoaded(name);
}

std::string Plugin_GetVersion(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    // Both a missing plug-in system and an unknown name end as null here, so the script gets an
    // empty string in either case.
    const Plugin::PluginInfo* plugin = services.plugins != nullptr ? services.plugins->FindPlugin(name) : nullptr;
    return plugin != nullptr ? plugin->version : std::string();
}

} // namespace

// Loading runs a library's code: a script is never the one to decide that.
bool AS_Plugin_Load(const std::string&)
{
    // The name stays registered, so a script that calls it still compiles; it gets false at run
    // time and the warning tells why.
    ORVEK_LOG_WARN(SCRIPT, "Plugin_Load is disabled from scripts (security)");
    return false;
}

void AS_Plugin_Unload(const std::string&)
{
    ORVEK_LOG_WARN(SCRIPT, "Plugin_Unload is disabled from scripts (security)");
}

void RegisterPluginBindings(asIScriptEngine* engine)
{
    // The two refusing functions are bound like the queries.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Plugin_IsLoaded(const string &in)", Plugin_IsLoaded),
        ORVEK_SCRIPT_ROW("string Plugin_GetVersion(const string &in)", Plugin_GetVersion),
        ORVEK_SCRIPT_ROW("bool Plugin_Load(const string &in)", AS_Plugin_Load),
        ORVEK_SCRIPT_ROW("void Plugin_Unload(const string &in)", AS_Plugin_Unload),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterPluginBindings", kRows);
}

} // namespace Orvek::Scripting
