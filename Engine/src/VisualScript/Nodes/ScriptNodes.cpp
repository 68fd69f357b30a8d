/*
 * Registers graph nodes that call compiled script functions, read data assets and control plugins.
 * RegisterScriptNodes describes each node with a NodeBuilder chain, and the closing Execute or
 * Evaluate call hands the node's body to the registry. Script and plugin bodies reach the engine
 * through pointers in context.Services() that may be null, and then yield 0.0 or false, or do
 * nothing. Data asset bodies use the DataAssetRegistry singleton instead. Input indices count data
 * pins alone, so the pin after an exec pin is index 0.
 */
#include <string>

#include "Assets/DataAsset.h"
#include "Logging/Logger.h"
#include "Plugin/PluginControl.h"
#include "Scripting/ScriptCalls.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kScript{NodeCategory::Script, {0.5f, 0.4f, 0.6f}};
constexpr NodeLook kDataAsset{NodeCategory::Script, {0.2f, 0.6f, 0.5f}};
constexpr NodeLook kPlugin{NodeCategory::Script, {0.5f, 0.3f, 0.6f}};

/// "Script_Call": a float function of a compiled module, with two float arguments or none; 0.0 on any failure.
float CallScript(Scripting::IScriptCalls* scripts, const std::string& moduleName, const std::string& function,
                 float arg1, float arg2)
{
    // The service pointer may be null, so this test has to come before the call through it. The
    // log matters because the graph itself sees just 0.0, a number a working script function might
    // return as well.
    if (scripts == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script call failed: no script engine available");
        return 0.0f;
    }
    const Scripting::ScriptFloatCall call = scripts->CallFloatFunction(moduleName, function, arg1, arg2);
    // Returned is the one case that leaves from inside the switch; the others break and share the
    // 0.0 at the end. There is no default label, so a compiler with switch warnings on can point
    // here when an enumerator is added.
    switch (call.result) {
    case Scripting::ScriptCallResult::Returned: return call.value;
    case Scripting::ScriptCallResult::NoModule:
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script module not found: %s", moduleName.c_str());
        break;
    case Scripting::ScriptCallResult::NoFunction:
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script function not found: %s::%s", moduleName.c_str(),
                       function.c_str());
        break;
    case Scripting::ScriptCallResult::Failed:
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script call failed (exec error): %s::%s", moduleName.c_str(),
                       function.c_str());
        break;
    // Gives 0.0 without a warning from here, unlike the other failures.
    case Scripting::ScriptCallResult::Unavailable: break;
    }
    return 0.0f;
}

} // namespace

void RegisterScriptNodes(NodeRegistry& registry)
{
    NodeBuilder("Script_Call", "Call Script", "Call an AngelScript function by module and name")
        .Look(kScript)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Module", In, ""), MakeStringPin("Function", In, ""),
                 MakeFloatPin("Arg1", In, 0.0f), MakeFloatPin("Arg2", In, 0.0f)})
        .Outputs({MakeExecOutputPin(""), MakeFloatPin("Return", Out, 0.0f)})
        .Keywords({"script", "call", "angelscript", "function"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs& outputs) {
                     // Set first, so that a call that throws still leaves 0.0 behind.
                     outputs = {FloatResult(0.0f)};
                     // Both numbers are passed whatever the function takes. Module is index 0 and
                     // Arg2 index 3; a number input of another kind counts as 0.0.
                     outputs[0] = FloatResult(
                         CallScript(context.Services().scriptCalls, InputOr<std::string>(in, 0, ""),
                                    InputOr<std::string>(in, 1, ""), InputOr(in, 2, 0.0f), InputOr(in, 3, 0.0f)));
                 }));

    NodeBuilder("DataAsset_Load", "Load Data Asset", "Check if a data asset is loaded by name")
        .Look(kDataAsset)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Asset Name", In, "")})
        .Outputs({MakeExecOutputPin(""), MakeBoolPin("Found", Out, false)})
        .Keywords({"data", "asset", "load", "scriptable", "object"})
        .Execute(registry, ThenContinue([](ExecutionContext&, const Inputs& in, Outputs& outputs) {
                     const auto& assets = Assets::DataAssetRegistry::Instance();
                     // Found tells whether the lookup gave a pointer. The pointer is compared and
                     // dropped at once, so the graph keeps no reference into the registry.
                     outputs = {Value(assets.FindAsset(InputOr<std::string>(in, 0, "")) != nullptr)};
                 }));
    NodeBuilder("DataAsset_GetFloat", "Get Data Float", "Get a float field from a data asset")
        .Look(kDataAsset)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Asset Name", In, ""), MakeStringPin("Field", In, "")})
        .Outputs({MakeFloatPin("Value", Out, 0.0f)})
        .Keywords({"data", "asset", "get", "float", "field"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            // The final 0.0 is the default handed to the registry and matches the pin's own. The
            // node has no second output to mark a missing asset, so a graph that must tell that
            // from a stored 0.0 can ask DataAsset_Load first.
            return FloatResult(Assets::DataAssetRegistry::Instance().GetFloat(InputOr<std::string>(in, 0, ""),
                                                                              InputOr<std::string>(in, 1, ""), 0.0f));
        });
    NodeBuilder("DataAsset_GetString", "Get Data String", "Get a string field from a data asset")
        .Look(kDataAsset)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Asset Name", In, ""), MakeStringPin("Field", In, "")})
        .Outputs({MakeStringPin("Value", Out, "")})
        .Keywords({"data", "asset", "get", "string", "field"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            // Works as the float getter does, but wraps the text in Value directly, where numbers
            // go through FloatResult.
            return Value(Assets::DataAssetRegistry::Instance().GetString(InputOr<std::string>(in, 0, ""),
                                                                         InputOr<std::string>(in, 1, ""), ""));
        });

    // The player hands graphs no plug-in system, so there these keep their null path: a name from a graph never
    // reaches a library loader.
    NodeBuilder("Plugin_IsLoaded", "Plugin Is Loaded", "Check if a plugin is currently loaded")
        .Look(kPlugin)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Plugin Name", In, "")})
        .Outputs({MakeBoolPin("Is Loaded", Out, false)})
        .Keywords({"plugin", "loaded", "check", "query"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const std::string name = InputOr<std::string>(in, 0, "");
            Plugin::IPluginControl* plugins = context.Services().plugins;
            // The null test has to stand left of the call through the pointer. An empty name ends
            // the test before the plugin system is asked. Both cases read as false, the same as a
            // plugin that is not loaded.
            return Value(!name.empty() && plugins != nullptr && plugins->IsPluginLoaded(name));
        });
    NodeBuilder("Plugin_Load", "Load Plugin", "Load a plugin by name")
        .Look(kPlugin)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Plugin Name", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"plugin", "load", "enable"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     // The node has no data output, so a graph learns the outcome by asking
                     // Plugin_IsLoaded afterwards.
                     if (Plugin::IPluginControl* plugins = context.Services().plugins; plugins && !name.empty()) {
                         plugins->LoadPlugin(name);
                     }
                 }));
    NodeBuilder("Plugin_Unload", "Unload Plugin", "Unload a plugin by name")
        .Look(kPlugin)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Plugin Name", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"plugin", "unload", "disable"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     // Same guard as in Plugin_Load. UnloadPlugin gets the name whether or not
                     // such a plugin is loaded at that moment.
                     if (Plugin::IPluginControl* plugins = context.Services().plugins; plugins && !name.empty()) {
                         plugins->UnloadPlugin(name);
                     }
                 }));
}

} // namespace Orvek::VisualScript
