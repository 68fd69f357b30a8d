/*
 * Runs a named script function from C++ and reports either its float result or the stage at which
 * the call stopped. Module and function are looked up first, and only then is a context borrowed
 * from the host, so a failed lookup takes none from the pool.
 */
#include "Scripting/ScriptCalls.h"

#include <angelscript.h>

#include "Scripting/ScriptEngine.h"

namespace Orvek::Scripting {

namespace {

/// Gives the context back on every path out of a call, exceptions included.
class PooledContext {
public:
    explicit PooledContext(ScriptEngine& engine) : m_Engine(engine), m_Context(engine.AcquireContext()) {}
    ~PooledContext() { m_Engine.ReleaseContext(m_Context); }
    // A copy would release the same context a second time.
    PooledContext(const PooledContext&) = delete;
    PooledContext& operator=(const PooledContext&) = delete;
    asIScriptContext* Get() const { return m_Context; }

private:
    ScriptEngine& m_Engine;
    asIScriptContext* m_Context;
};

} // namespace

ScriptFloatCall ScriptCalls::CallFloatFunction(const std::string& module, const std::string& function, float arg1,
                                               float arg2)
{
    asIScriptEngine* angel = m_Host.GetEngine();
    if (angel == nullptr) {
        return {ScriptCallResult::Unavailable};
    }
    // This flag makes an unknown name return null instead of creating an empty module.
    asIScriptModule* found = angel->GetModule(module.c_str(), asGM_ONLY_IF_EXISTS);
    if (found == nullptr) {
        return {ScriptCallResult::NoModule};
    }
    bool withArguments = true;
    // For a function named Damage this looks for "float Damage(float, float)", then for "float
    // Damage()", which runs without the arguments.
    asIScriptFunction* callee = found->GetFunctionByDecl(("float " + function + "(float, float)").c_str());
    if (callee == nullptr) {
        withArguments = false;
        callee = found->GetFunctionByDecl(("float " + function + "()").c_str());
    }
    if (callee == nullptr) {
        return {ScriptCallResult::NoFunction};
    }
    PooledContext context(m_Host);
    if (context.Get() == nullptr) {
        return {ScriptCallResult::Unavailable};
    }
    // AngelScript reports errors as negative codes; each step runs only if the one before
    // succeeded.
    bool finished = context.Get()->Prepare(callee) >= 0;
    if (finished && withArguments) {
        finished = context.Get()->SetArgFloat(0, arg1) >= 0 && context.Get()->SetArgFloat(1, arg2) >= 0;
    }
    finished = finished && ScriptEngine::Execute(context.Get()) == asEXECUTION_FINISHED;
    if (!finished) {
        return {ScriptCallResult::Failed};
    }
    // The result is read before the context goes back to the pool on return.
    return {ScriptCallResult::Returned, context.Get()->GetReturnFloat()};
}

} // namespace Orvek::Scripting
