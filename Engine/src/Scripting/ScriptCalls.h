#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Scripting {

class ScriptEngine;

/// What a call into the scripts from outside them came to.
enum class ScriptCallResult : uint8_t {
    Returned,    ///< the function ran to its end; the value is its result
    Unavailable, ///< the engine has not started or has no context free: nothing ran
    NoModule,
    NoFunction,
    Failed, ///< preparing, an argument or the run itself failed
};

struct ScriptFloatCall {
    ScriptCallResult result = ScriptCallResult::Unavailable;
    float value = 0.0f; ///< 0 unless Returned
};

/// Calls into the compiled scripts from outside them, as the graphs' script node does.
class IScriptCalls {
public:
    virtual ~IScriptCalls() = default;
    /// The module's "float function(float, float)" with both arguments, or else its "float function()".
    virtual ScriptFloatCall CallFloatFunction(const std::string& module, const std::string& function, float arg1,
                                              float arg2) = 0;
};

/// A host's scripts as calls from outside reach them, each on a pooled context of the host.
class ScriptCalls final : public IScriptCalls {
public:
    explicit ScriptCalls(ScriptEngine& host) : m_Host(host) {}
    ScriptFloatCall CallFloatFunction(const std::string& module, const std::string& function, float arg1,
                                      float arg2) override;

private:
    ScriptEngine& m_Host;
};

} // namespace Orvek::Scripting
