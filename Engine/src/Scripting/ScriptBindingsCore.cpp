// The core script functions: frame time, the log, and coroutines.

#include <angelscript.h>

#include <string>

#include "Logging/Logger.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptObjectQueries.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

constexpr float kFixedDeltaTime = 1.0f / 60.0f;
constexpr std::size_t kMaxLogMessageBytes = 4096;

float sDeltaTime = 0.0f;
float sElapsedTime = 0.0f;
uint32_t sFrameCount = 0;
float sTimeScale = 1.0f;

float TimeGetDeltaTime() { return sDeltaTime; }
float TimeGetFixedDeltaTime() { return kFixedDeltaTime; }
float TimeGetTime() { return sElapsedTime; }
float TimeGetTimeScale() { return sTimeScale; }
void TimeSetTimeScale(float scale) { sTimeScale = scale; }
uint32_t TimeGetFrameCount() { return sFrameCount; }

std::string Clip(const std::string& message)
{
    return message.size() > kMaxLogMessageBytes ? message.substr(0, kMaxLogMessageBytes) : message;
}

// The message is always an argument, never the format.
void DebugLog(const std::string& message)
{
    LogDetail::Report(LogLevel::INFO, LogCategory::SCRIPT, __FILE__, __LINE__, "Debug_Log", "%s",
                      Clip(message).c_str());
}
void DebugLogWarning(const std::string& message)
{
    LogDetail::Report(LogLevel::WARN, LogCategory::SCRIPT, __FILE__, __LINE__, "Debug_LogWarning", "%s",
                      Clip(message).c_str());
}
void DebugLogError(const std::string& message)
{
    LogDetail::Report(LogLevel::ERROR, LogCategory::SCRIPT, __FILE__, __LINE__, "Debug_LogError", "%s",
                      Clip(message).c_str());
}

void YieldSeconds(float seconds) { CoroutineScheduler::YieldSeconds(seconds); }
void YieldFrames(uint32_t frames) { CoroutineScheduler::YieldFrames(frames); }
void YieldEndOfFrame() { CoroutineScheduler::YieldEndOfFrame(); }

} // namespace

void Script_StartCoroutine(const std::string& name)
{
    CoroutineScheduler* coroutines = GetCoroutineContext();
    ScriptEngine* host = GetScriptEngineContext();
    if (coroutines == nullptr || host == nullptr) {
        return;
    }
    asIScriptObject* object = CallingScriptObject();
    if (object == nullptr) {
        return;
    }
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
    context->Prepare(method);
    context->SetObject(object);
    object->AddRef();

    // The first run happens here; a yield in it suspends the coroutine with that wait.
    CoroutineScheduler::BeginFirstRun(context);
    const int result = context->Execute();
    const CoroutineScheduler::FirstRunWait wait = CoroutineScheduler::EndFirstRun();
    if (result == asEXECUTION_SUSPENDED) {
        const uint32_t id = coroutines->StartCoroutine(context, owner, object);
        if (id != 0 && wait.yielded) {
            coroutines->SetWait(id, wait.kind, wait.seconds, wait.frames);
        }
        return;
    }
    if (result == asEXECUTION_EXCEPTION) {
        const char* exception = context->GetExceptionString();
        LogDetail::Report(LogLevel::ERROR, LogCategory::SCRIPT, __FILE__, __LINE__, "Script_StartCoroutine",
                          "Coroutine '%s' exception: %s", name.c_str(), exception != nullptr ? exception : "unknown");
    }
    host->ReleaseContext(context);
    object->Release();
}

void AdvanceScriptTime(float dt)
{
    sDeltaTime = dt;
    sElapsedTime += dt;
    ++sFrameCount;
}

float GetScriptTimeScale() { return sTimeScale; }

void RegisterTimeBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterTimeBindings";
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("float Time_GetDeltaTime()", asFUNCTION(TimeGetDeltaTime),
                                                             asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("float Time_GetFixedDeltaTime()",
                                                             asFUNCTION(TimeGetFixedDeltaTime), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterGlobalFunction("float Time_GetTime()", asFUNCTION(TimeGetTime), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("float Time_GetTimeScale()", asFUNCTION(TimeGetTimeScale),
                                                             asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("void Time_SetTimeScale(float)",
                                                             asFUNCTION(TimeSetTimeScale), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("uint Time_GetFrameCount()", asFUNCTION(TimeGetFrameCount),
                                                             asCALL_CDECL));
}

void RegisterDebugBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterDebugBindings";
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("void Debug_Log(const string &in)", asFUNCTION(DebugLog),
                                                             asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("void Debug_LogWarning(const string &in)",
                                                             asFUNCTION(DebugLogWarning), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("void Debug_LogError(const string &in)",
                                                             asFUNCTION(DebugLogError), asCALL_CDECL));
}

void RegisterCoroutineBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterCoroutineBindings";
    ORVEK_AS_CHECK(kFunction, engine->RegisterGlobalFunction("void StartCoroutine(const string &in)",
                                                             asFUNCTION(Script_StartCoroutine), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterGlobalFunction("void YieldSeconds(float)", asFUNCTION(YieldSeconds), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterGlobalFunction("void YieldFrames(uint)", asFUNCTION(YieldFrames), asCALL_CDECL));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterGlobalFunction("void YieldEndOfFrame()", asFUNCTION(YieldEndOfFrame), asCALL_CDECL));
}

} // namespace Orvek::Scripting
