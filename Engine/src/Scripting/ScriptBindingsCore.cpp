// The core script functions: frame time, the log, and coroutines.

#include <angelscript.h>

#include <string>

#include "Logging/Logger.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptObjectQueries.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// About 0.01667 seconds. Scripts get this constant whatever the real frame time or the time scale
// is.
constexpr float kFixedDeltaTime = 1.0f / 60.0f;
// Counted in bytes, not characters.
constexpr std::size_t kMaxLogMessageBytes = 4096;

// The clock state behind the Time functions. AdvanceScriptTime is the only writer of the first
// three values; scripts can only read them.
float sDeltaTime = 0.0f;
float sElapsedTime = 0.0f;
uint32_t sFrameCount = 0;
// Only stored and handed out: neither the delta nor the elapsed time is multiplied by it here.
// GetScriptTimeScale passes it to the engine side, and scripts may set it to any value, 0
// included.
float sTimeScale = 1.0f;

float TimeGetDeltaTime() { return sDeltaTime; }
float TimeGetFixedDeltaTime() { return kFixedDeltaTime; }
float TimeGetTime() { return sElapsedTime; }
float TimeGetTimeScale() { return sTimeScale; }
void TimeSetTimeScale(float scale) { sTimeScale = scale; }
uint32_t TimeGetFrameCount() { return sFrameCount; }

std::string Clip(const std::string& message)
{
    // A message of exactly 4096 bytes passes whole; one of 4097 loses its last byte.
    return message.size() > kMaxLogMessageBytes ? message.substr(0, kMaxLogMessageBytes) : message;
}

/// The script line that called: a script's log lines are held back by their own line, where the log call here
/// would speak for every script and a text that changes every call for none.
LogOrigin CallingScriptLine()
{
    LogOrigin origin;
    // Without a running script there is no context, and the origin stays as it was constructed.
    if (asIScriptContext* context = asGetActiveContext()) {
        // Level 0 is the function on top of the script call stack, the one that made the log call.
        // The call also fills in the section; a line that is not positive is stored as 0.
        const int line = context->GetLineNumber(0, nullptr, &origin.section);
        origin.line = line > 0 ? static_cast<uint32_t>(line) : 0;
    }
    return origin;
}

// The message is always an argument, never the format.
void DebugLog(const std::string& message)
{
    // The clipped copy is a temporary that lives until the end of this statement, long enough for
    // the pointer passed with it. Two places are given: the script line as the origin, and this
    // C++ line.
    LogDetail::ReportFrom(CallingScriptLine(), LogLevel::INFO, LogCategory::SCRIPT, __FILE__, __LINE__, "Debug_Log",
                          "%s", Clip(message).c_str());
}
void DebugLogWarning(const std::string& message)
{
    LogDetail::ReportFrom(CallingScriptLine(), LogLevel::WARN, LogCategory::SCRIPT, __FILE__, __LINE__,
                          "Debug_LogWarning", "%s", Clip(message).c_str());
}
void DebugLogError(const std::string& message)
{
    LogDetail::ReportFrom(CallingScriptLine(), LogLevel::ERROR, LogCategory::SCRIPT, __FILE__, __LINE__,
                          "Debug_LogError", "%s", Clip(message).c_str());
}

// The yield functions take no coroutine id. In a coroutine's first run there is none yet, so
// Script_StartCoroutine collects the wait from EndFirstRun and applies it afterwards.
void YieldSeconds(float seconds) { CoroutineScheduler::YieldSeconds(seconds); }
void YieldFrames(uint32_t frames) { CoroutineScheduler::YieldFrames(frames); }
void YieldEndOfFrame() { CoroutineScheduler::YieldEndOfFrame(); }

} // namespace

// Runs a method of the calling script object as a coroutine. It executes at once on a context of
// its own, up to its first suspension or its end, before the caller continues. Only a run that
// suspends is handed to the scheduler; any other is cleaned up here.
void Script_StartCoroutine(const std::string& name)
{
    CoroutineScheduler* coroutines = ActiveScriptServices().coroutines;
    ScriptEngine* host = ScriptEngine::Active();
    if (coroutines == nullptr || host == nullptr) {
        return;
    }
    asIScriptObject* object = CallingScriptObject();
    // The method is looked up on the calling object, so a call made from outside one has nothing
    // to start.
    if (object == nullptr) {
        return;
    }
    // The name becomes a full declaration: "Patrol" is searched as "void Patrol()". A method that
    // takes parameters or returns a value does not match and ends in the warning.
    asIScriptFunction* method = host->FindMethod(object, "void " + name + "()");
    if (method == nullptr) {
        LogDetail::Report(LogLevel::WARN, LogCategory::SCRIPT, __FILE__, __LINE__, "Script_StartCoroutine",
                          "StartCoroutine: method '%s' not found", name.c_str());
        return;
    }
    const uint64_t owner = ReadEntityIdField(object);
    asIScriptContext* context = host->AcquireContext();
    if (context == nullptr) {
        return;
    }
    // AngelScript wants Prepare before SetObject, since the object is set for the prepared
    // function.
    context->Prepare(method);
    context->SetObject(object);
    // This reference keeps the object alive for as long as the coroutine needs it. It is dropped
    // at the end of this function, unless the run suspends and the object goes to the scheduler
    // with its context.
    object->AddRef();

    // The first run happens here; a yield in it suspends the coroutine with that wait.
    CoroutineScheduler::BeginFirstRun(context);
    const int result = ScriptEngine::Execute(context);
    // Fetched right after Execute and before the result is looked at, so the first-run bracket is
    // closed for runs that finish or fail as well.
    const CoroutineScheduler::FirstRunWait wait = CoroutineScheduler::EndFirstRun();
    if (result == asEXECUTION_SUSPENDED) {
        const uint32_t id = coroutines->StartCoroutine(context, owner, object);
        // The wait can only be set once the coroutine has an id, and 0 counts as none. A
        // suspension that came without a yield sets no wait.
        if (id != 0 && wait.yielded) {
            coroutines->SetWait(id, wait.kind, wait.seconds, wait.frames);
        }
        return;
    }
    if (result == asEXECUTION_EXCEPTION) {
        // The exception text belongs to the context, so it has to be read before the context is
        // released below.
        const char* exception = context->GetExceptionString();
        LogDetail::Report(LogLevel::ERROR, LogCategory::SCRIPT, __FILE__, __LINE__, "Script_StartCoroutine",
                          "Coroutine '%s' exception: %s", name.c_str(), exception != nullptr ? exception : "unknown");
    }
    // Reached by runs that finished, threw or ended in some other way without suspending. The
    // context goes back to the host and the reference taken above is given up.
    host->ReleaseContext(context);
    object->Release();
}

// Meant to be called once a frame, since each call counts as one. Three calls with 0.02 leave a
// delta of 0.02, an elapsed time of about 0.06 and a frame count raised by 3.
void AdvanceScriptTime(float dt)
{
    sDeltaTime = dt;
    sElapsedTime += dt;
    ++sFrameCount;
}

float GetScriptTimeScale() { return sTimeScale; }

void RegisterTimeBindings(asIScriptEngine* engine)
{
    // The script type uint is 32 bits wide, which matches the uint32_t frame count.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Time_GetDeltaTime()", TimeGetDeltaTime),
        ORVEK_SCRIPT_ROW("float Time_GetFixedDeltaTime()", TimeGetFixedDeltaTime),
        ORVEK_SCRIPT_ROW("float Time_GetTime()", TimeGetTime),
        ORVEK_SCRIPT_ROW("float Time_GetTimeScale()", TimeGetTimeScale),
        ORVEK_SCRIPT_ROW("void Time_SetTimeScale(float)", TimeSetTimeScale),
        ORVEK_SCRIPT_ROW("uint Time_GetFrameCount()", TimeGetFrameCount),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterTimeBindings", kRows);
}

void RegisterDebugBindings(asIScriptEngine* engine)
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Debug_Log(const string &in)", DebugLog),
        ORVEK_SCRIPT_ROW("void Debug_LogWarning(const string &in)", DebugLogWarning),
        ORVEK_SCRIPT_ROW("void Debug_LogError(const string &in)", DebugLogError),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterDebugBindings", kRows);
}

void RegisterCoroutineBindings(asIScriptEngine* engine)
{
    // Scripts see the name StartCoroutine, without the prefix of the C++ function. It takes the
    // method's name as a string, not a function handle.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void StartCoroutine(const string &in)", Script_StartCoroutine),
        ORVEK_SCRIPT_ROW("void YieldSeconds(float)", YieldSeconds),
        ORVEK_SCRIPT_ROW("void YieldFrames(uint)", YieldFrames),
        ORVEK_SCRIPT_ROW("void YieldEndOfFrame()", YieldEndOfFrame),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterCoroutineBindings", kRows);
}

} // namespace Orvek::Scripting
