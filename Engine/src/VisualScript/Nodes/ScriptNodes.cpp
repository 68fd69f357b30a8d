#include <angelscript.h>

#include <string>

#include "Assets/DataAsset.h"
#include "Logging/Logger.h"
#include "Plugin/PluginSystem.h"
#include "Scripting/ScriptEngine.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/NodeServices.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kScript{NodeCategory::Script, {0.5f, 0.4f, 0.6f}};
constexpr NodeLook kDataAsset{NodeCategory::Script, {0.2f, 0.6f, 0.5f}};
constexpr NodeLook kPlugin{NodeCategory::Script, {0.5f, 0.3f, 0.6f}};

/// Gives the context back on every path out of a call, exceptions included.
class PooledContext {
public:
    explicit PooledContext(Scripting::ScriptEngine& engine) : m_Engine(engine), m_Context(engine.AcquireContext()) {}
    ~PooledContext() { m_Engine.ReleaseContext(m_Context); }
    PooledContext(const PooledContext&) = delete;
    PooledContext& operator=(const PooledContext&) = delete;
    asIScriptContext* Get() const { return m_Context; }

private:
    Scripting::ScriptEngine& m_Engine;
    asIScriptContext* m_Context;
};

/// "Script_Call": a float function of a compiled module, with two float arguments or none; 0.0 on any failure.
float CallScript(Scripting::ScriptEngine* engine, const std::string& moduleName, const std::string& function,
                 float arg1, float arg2)
{
    if (engine == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script call failed: no script engine available");
        return 0.0f;
    }
    asIScriptEngine* angel = engine->GetEngine();
    if (angel == nullptr) {
        return 0.0f;
    }
    asIScriptModule* module = angel->GetModule(moduleName.c_str(), asGM_ONLY_IF_EXISTS);
    if (module == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script module not found: %s", moduleName.c_str());
        return 0.0f;
    }
    bool withArguments = true;
    asIScriptFunction* callee = module->GetFunctionByDecl(("float " + function + "(float, float)").c_str());
    if (callee == nullptr) {
        withArguments = false;
        callee = module->GetFunctionByDecl(("float " + function + "()").c_str());
    }
    if (callee == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script function not found: %s::%s", moduleName.c_str(),
                       function.c_str());
        return 0.0f;
    }
    PooledContext context(*engine);
    if (context.Get() == nullptr) {
        return 0.0f;
    }
    bool finished = context.Get()->Prepare(callee) >= 0;
    if (finished && withArguments) {
        finished = context.Get()->SetArgFloat(0, arg1) >= 0 && context.Get()->SetArgFloat(1, arg2) >= 0;
    }
    finished = finished && context.Get()->Execute() == asEXECUTION_FINISHED;
    if (!finished) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] Script call failed (exec error): %s::%s", moduleName.c_str(),
                       function.c_str());
        return 0.0f;
    }
    return context.Get()->GetReturnFloat();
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
                     outputs[0] = FloatResult(
                         CallScript(context.Services().scriptEngine, InputOr<std::string>(in, 0, ""),
                                    InputOr<std::string>(in, 1, ""), InputOr(in, 2, 0.0f), InputOr(in, 3, 0.0f)));
                 }));

    NodeBuilder("DataAsset_Load", "Load Data Asset", "Check if a data asset is loaded by name")
        .Look(kDataAsset)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Asset Name", In, "")})
        .Outputs({MakeExecOutputPin(""), MakeBoolPin("Found", Out, false)})
        .Keywords({"data", "asset", "load", "scriptable", "object"})
        .Execute(registry, ThenContinue([](ExecutionContext&, const Inputs& in, Outputs& outputs) {
                     const auto& assets = Assets::DataAssetRegistry::Instance();
                     outputs = {Value(assets.FindAsset(InputOr<std::string>(in, 0, "")) != nullptr)};
                 }));
    NodeBuilder("DataAsset_GetFloat", "Get Data Float", "Get a float field from a data asset")
        .Look(kDataAsset)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Asset Name", In, ""), MakeStringPin("Field", In, "")})
        .Outputs({MakeFloatPin("Value", Out, 0.0f)})
        .Keywords({"data", "asset", "get", "float", "field"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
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
            Plugin::PluginSystem* plugins = context.Services().plugins;
            return Value(!name.empty() && plugins != nullptr && plugins->IsPluginLoaded(name));
        });
    NodeBuilder("Plugin_Load", "Load Plugin", "Load a plugin by name")
        .Look(kPlugin)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Plugin Name", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"plugin", "load", "enable"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     if (Plugin::PluginSystem* plugins = context.Services().plugins; plugins && !name.empty()) {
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
                     if (Plugin::PluginSystem* plugins = context.Services().plugins; plugins && !name.empty()) {
                         plugins->UnloadPlugin(name);
                     }
                 }));
}

} // namespace Orvek::VisualScript
