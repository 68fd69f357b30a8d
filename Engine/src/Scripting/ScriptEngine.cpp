#include "Scripting/ScriptEngine.h"

#include <angelscript.h>
#include <scriptarray/scriptarray.h>
#include <scriptbuilder/scriptbuilder.h>
#include <scriptdictionary/scriptdictionary.h>
#include <scripthandle/scripthandle.h>
#include <scriptmath/scriptmath.h>
#include <scriptstdstring/scriptstdstring.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <utility>

#include "Assets/ContentPath.h"
#include "Core/IContentReader.h"
#include "ECS/Components/ScriptObjectRef.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Scripting/ScriptFileTime.h"

namespace Orvek::Scripting {

namespace {

constexpr asPWORD kCounterUserData = 0;
// Every context a host makes carries the host, so the script API finds its services through the running one.
constexpr asPWORD kHostUserData = 1;

// The last context asked for and its host: reading a context's user data takes the engine's lock (a kernel wait
// on Windows). Scripts run on the main thread; a destroyed context is forgotten, so a new one at its address is
// asked again.
thread_local const asIScriptContext* tAskedContext = nullptr;
thread_local ScriptEngine* tAskedHost = nullptr;
// The host of the innermost Execute on this thread: the script API reads it on every native call.
thread_local ScriptEngine* tRunningHost = nullptr;

void ForgetAskedContext(asIScriptContext* context)
{
    if (context == tAskedContext) {
        tAskedContext = nullptr;
        tAskedHost = nullptr;
    }
}

ScriptEngine* HostOf(asIScriptContext* context)
{
    if (context != tAskedContext) {
        tAskedHost = static_cast<ScriptEngine*>(context->GetUserData(kHostUserData));
        tAskedContext = context;
    }
    return tAskedHost;
}

/// Makes a host the running one for a scope; the one it interrupted runs again afterwards.
class RunningHostScope {
public:
    explicit RunningHostScope(ScriptEngine* host)
        : m_OuterHost(std::exchange(tRunningHost, host)),
          m_OuterServices(std::exchange(tRunningScriptServices, host != nullptr ? &host->Services() : nullptr))
    {
    }
    ~RunningHostScope()
    {
        tRunningHost = m_OuterHost;
        tRunningScriptServices = m_OuterServices;
    }
    RunningHostScope(const RunningHostScope&) = delete;
    RunningHostScope& operator=(const RunningHostScope&) = delete;

private:
    ScriptEngine* m_OuterHost;
    const ScriptServices* m_OuterServices;
};

constexpr uint32_t kInitialContexts = 4;

const ScriptServices kNoServices;

void AddObjectRef(asIScriptObject* object) { object->AddRef(); }
void ReleaseObjectRef(asIScriptObject* object) { object->Release(); }

// What the library runs of its own accord (file-scope initialisers while a module builds, destructors of released
// and collected objects, a script's sort comparisons) runs on the host's contexts: with its services and the limit.
asIScriptContext* RequestHostContext(asIScriptEngine*, void* host)
{
    return static_cast<ScriptEngine*>(host)->AcquireContext();
}
void ReturnHostContext(asIScriptEngine*, asIScriptContext* context, void* host)
{
    static_cast<ScriptEngine*>(host)->ReleaseContext(context);
}

} // namespace

ScriptEngine::~ScriptEngine() { Shutdown(); }

bool ScriptEngine::Initialize()
{
    if (m_Engine != nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "ScriptEngine::Initialize called but engine already initialized");
        return true;
    }
    // The library refuses any version but its own, which would leave the player without scripts.
    m_Engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (m_Engine == nullptr) {
        SetError("Failed to create AngelScript engine");
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
    const int r = m_Engine->SetMessageCallback(asFUNCTION(ScriptEngine::MessageCallback), this, asCALL_CDECL);
    if (r < 0) {
        ORVEK_LOG_ERROR(SCRIPT, "Failed to set AngelScript message callback (err=%d)", r);
        SetError("Failed to set message callback");
        m_Engine->ShutDownAndRelease();
        m_Engine = nullptr;
        return false;
    }
    // Script-to-script calls do not grow the native stack but the engine's own, in small steps: without a
    // bound, endless recursion eats memory for hours before the line limit is reached. Past the bound the
    // call raises a script exception ("Stack overflow"), handled as any other.
    m_Engine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, kMaxScriptCallDepth);
    m_Engine->SetContextUserDataCleanupCallback(&ForgetAskedContext, kHostUserData);
    m_Engine->SetContextCallbacks(&RequestHostContext, &ReturnHostContext, this);
    RegisterStdString(m_Engine);
    RegisterScriptArray(m_Engine, true);
    RegisterScriptMath(m_Engine);
    RegisterScriptDictionary(m_Engine);
    RegisterScriptHandle(m_Engine);
    ECS::ScriptObjectRef::SetRefFunctions(&AddObjectRef, &ReleaseObjectRef);
    ORVEK_LOG_INFO(SCRIPT, "AngelScript %s initialized", asGetLibraryVersion());

    m_ContextPool.reserve(kInitialContexts);
    for (uint32_t i = 0; i < kInitialContexts; ++i) {
        if (asIScriptContext* context = m_Engine->CreateContext()) {
            context->SetUserData(this, kHostUserData);
            m_ContextPool.push_back(context);
        }
    }
    ORVEK_LOG_INFO(SCRIPT, "Context pool created with %u contexts", static_cast<unsigned>(m_ContextPool.size()));
    return true;
}

void ScriptEngine::Shutdown()
{
    if (m_Engine == nullptr) {
        return;
    }
    ORVEK_LOG_INFO(SCRIPT, "Shutting down ScriptEngine...");
    // References still held by components belong to this engine; from here on they are dropped uncalled.
    ECS::ScriptObjectRef::SetRefFunctions(nullptr, nullptr);
    // The modules' file-scope objects and the collectable ones go while their destructors still run on this
    // host's contexts, under the line limit: the library's own shutdown runs what is left on contexts of its own,
    // without a limit.
    for (asUINT n = m_Engine->GetModuleCount(); n-- > 0;) {
        if (asIScriptModule* module = m_Engine->GetModuleByIndex(n)) {
            module->Discard();
        }
    }
    m_Engine->GarbageCollect(asGC_FULL_CYCLE);
    // A context kept past here would keep the engine alive: from now on each one goes when it is given back.
    m_ShuttingDown = true;
    for (asIScriptContext* context : m_ContextPool) {
        context->Release();
    }
    m_ContextPool.clear();
    m_Modules.clear();
    m_Engine->ShutDownAndRelease();
    m_Engine = nullptr;
    m_ShuttingDown = false;
    m_LastError.clear();
    m_PollCounter = 0;
    m_Services = {};
    ORVEK_LOG_INFO(SCRIPT, "ScriptEngine shut down");
}

void ScriptEngine::SetScriptDirectory(const std::string& directory)
{
    m_ScriptDirectory = directory;
    ORVEK_LOG_INFO(SCRIPT, "Script directory set to '%s'", m_ScriptDirectory.c_str());
}

void ScriptEngine::MessageCallback(const asSMessageInfo* message, void* host)
{
    const char* section = message->section != nullptr && message->section[0] != '\0' ? message->section : "<unknown>";
    const char* text = message->message != nullptr ? message->message : "<no message>";
    const std::string line =
        std::string(section) + " (" + std::to_string(message->row) + ", " + std::to_string(message->col) + "): " + text;
    if (message->type == asMSGTYPE_ERROR) {
        ORVEK_LOG_ERROR(SCRIPT, "%s", line.c_str());
        if (host != nullptr) {
            static_cast<ScriptEngine*>(host)->m_LastError = line;
        }
    } else if (message->type == asMSGTYPE_WARNING) {
        ORVEK_LOG_WARN(SCRIPT, "%s", line.c_str());
    } else {
        ORVEK_LOG_INFO(SCRIPT, "%s", line.c_str());
    }
}

void ScriptEngine::LineCallback(asIScriptContext* context, void* counter)
{
    auto* lines = static_cast<std::atomic<uint32_t>*>(counter);
    const uint32_t count = lines->fetch_add(1, std::memory_order_relaxed) + 1;
    if (count == kScriptLineLimit + 1) {
        ORVEK_LOG_ERROR(SCRIPT, "Script exceeded instruction limit (%u) — aborting", kScriptLineLimit);
        context->Abort();
    } else if (count > kScriptLineLimit) {
        context->Abort(); // the engine reports the line that takes the abort; it is not logged twice
    }
}

asIScriptContext* ScriptEngine::AcquireContext()
{
    if (m_Engine == nullptr) {
        return nullptr;
    }
    asIScriptContext* context = nullptr;
    if (m_ContextPool.empty()) {
        context = m_Engine->CreateContext();
        if (context == nullptr) {
            ORVEK_LOG_WARN(SCRIPT, "Failed to create new execution context");
            return nullptr;
        }
        context->SetUserData(this, kHostUserData);
    } else {
        context = m_ContextPool.back();
        m_ContextPool.pop_back();
    }
    // A context taken while a script runs (an event callback, a coroutine's first run) is part of that
    // script's call: it continues its line count instead of starting a fresh budget, and ReleaseContext hands
    // the count back, so nesting cannot multiply the limit.
    const std::atomic<uint32_t>* outer = LineCountOf(asGetActiveContext());
    auto* counter = new std::atomic<uint32_t>(outer != nullptr ? outer->load(std::memory_order_relaxed) : 0);
    context->SetUserData(counter, kCounterUserData);
    const int r = context->SetLineCallback(asFUNCTION(ScriptEngine::LineCallback), counter, asCALL_CDECL);
    if (r < 0) {
        ORVEK_LOG_WARN(SCRIPT, "Failed to set line callback on context (err=%d)", r);
        delete counter;
        context->SetUserData(nullptr, kCounterUserData);
        m_ContextPool.push_back(context);
        return nullptr;
    }
    return context;
}

ScriptEngine* ScriptEngine::Active()
{
    if (tRunningHost != nullptr) {
        return tRunningHost;
    }
    asIScriptContext* context = asGetActiveContext();
    return context != nullptr ? HostOf(context) : nullptr;
}

int ScriptEngine::Execute(asIScriptContext* context)
{
    const RunningHostScope running(HostOf(context));
    return context->Execute();
}

thread_local constinit const ScriptServices* tRunningScriptServices = nullptr;

const ScriptServices& ActiveContextScriptServices()
{
    const ScriptEngine* host = ScriptEngine::Active();
    return host != nullptr ? host->Services() : kNoServices;
}

std::atomic<uint32_t>* ScriptEngine::LineCountOf(asIScriptContext* context)
{
    return context != nullptr ? static_cast<std::atomic<uint32_t>*>(context->GetUserData(kCounterUserData)) : nullptr;
}

void ScriptEngine::ReleaseContext(asIScriptContext* context)
{
    if (context == nullptr) {
        return;
    }
    auto* counter = static_cast<std::atomic<uint32_t>*>(context->SetUserData(nullptr, kCounterUserData));
    asIScriptContext* active = asGetActiveContext();
    if (std::atomic<uint32_t>* outer = active != context ? LineCountOf(active) : nullptr;
        outer != nullptr && counter != nullptr) {
        outer->store(std::max(outer->load(std::memory_order_relaxed), counter->load(std::memory_order_relaxed)),
                     std::memory_order_relaxed);
    }
    delete counter;
    context->ClearLineCallback();
    context->Unprepare();
    if (m_ShuttingDown) {
        context->Release();
        return;
    }
    m_ContextPool.push_back(context);
}

bool ScriptEngine::ReadScriptSource(const std::string& path, std::string& outSource) const
{
    outSource.clear();
    std::vector<uint8_t> bytes;
    if (m_Content == nullptr || !m_Content->Read(path, bytes)) {
        return false;
    }
    outSource.assign(bytes.begin(), bytes.end());
    return true;
}

int ScriptEngine::AddScriptFile(CScriptBuilder& builder, const std::string& path) const
{
    // The builder's own file loading opens anything (a folder reads as garbage, a FIFO blocks) and knows
    // nothing of packs, so the file is read here and handed over under one name per file. A path the reader
    // refuses goes to it as given, so its refusal names it.
    const std::string normal = Assets::NormalizeContentPath(path);
    const std::string& section = normal.empty() ? path : normal;
    std::string code;
    if (!ReadScriptSource(section, code)) {
        if (asIScriptEngine* engine = builder.GetEngine()) {
            const std::string message = "Failed to open script file '" + section + "'";
            engine->WriteMessage(section.c_str(), 0, 0, asMSGTYPE_ERROR, message.c_str());
        }
        return -1;
    }
    return builder.AddSectionFromMemory(section.c_str(), code.data(), static_cast<unsigned>(code.size()));
}

std::optional<int64_t> ScriptEngine::ReadScriptFileTime(const std::string& path) const
{
    if (m_Content == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path loose = m_Content->FindLooseFile(path);
    return loose.empty() ? std::nullopt : ReadFileWriteTime(loose);
}

std::string ScriptEngine::ModuleNameFor(const std::string& path)
{
    const std::filesystem::path file = Platform::PathFromUtf8(path);
    const std::string stem = Platform::PathToUtf8(file.stem());
    const std::string folder = Platform::PathToUtf8(file.parent_path().filename());
    return folder.empty() ? stem : folder + "_" + stem;
}

bool ScriptEngine::CompileScript(const std::string& path)
{
    if (m_Engine == nullptr) {
        SetError("ScriptEngine not initialized");
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
    if (Platform::PathToUtf8(Platform::PathFromUtf8(path).lexically_normal()).find("..") != std::string::npos) {
        SetError("Script path contains directory traversal");
        ORVEK_LOG_ERROR(SCRIPT, "%s: %s", m_LastError.c_str(), path.c_str());
        return false;
    }
    const std::string name = ModuleNameFor(path);
    ORVEK_LOG_INFO(SCRIPT, "Compiling script '%s' as module '%s'", path.c_str(), name.c_str());
    if (m_Engine->GetModule(name.c_str(), asGM_ONLY_IF_EXISTS) != nullptr) {
        m_Engine->DiscardModule(name.c_str());
        ORVEK_LOG_INFO(SCRIPT, "Discarded existing module '%s' for recompilation", name.c_str());
    }

    CScriptBuilder builder;
    builder.SetIncludeCallback(&ScriptEngine::IncludeCallback, this);
    if (builder.StartNewModule(m_Engine, name.c_str()) < 0) {
        SetError("Failed to start new module '" + name + "'");
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
    if (AddScriptFile(builder, path) < 0) {
        SetError("Failed to load script file: " + path);
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        m_Engine->DiscardModule(name.c_str());
        return false;
    }
    if (builder.BuildModule() < 0) {
        SetError("Compilation failed for module '" + name + "'");
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        m_Engine->DiscardModule(name.c_str());
        return false;
    }
    m_Modules[name] = ModuleInfo{path, name, ReadScriptFileTime(path).value_or(0), false};
    ORVEK_LOG_INFO(SCRIPT, "Module '%s' compiled successfully", name.c_str());
    return true;
}

asIScriptObject* ScriptEngine::CreateInstance(const std::string& moduleName, const std::string& className)
{
    auto fail = [this](std::string text) -> asIScriptObject* {
        SetError(std::move(text));
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return nullptr;
    };
    if (m_Engine == nullptr) {
        return fail("ScriptEngine not initialized");
    }
    asIScriptModule* module = m_Engine->GetModule(moduleName.c_str(), asGM_ONLY_IF_EXISTS);
    if (module == nullptr) {
        return fail("Module '" + moduleName + "' not found");
    }
    asITypeInfo* type = module->GetTypeInfoByName(className.c_str());
    if (type == nullptr) {
        return fail("Class '" + className + "' not found in module '" + moduleName + "'");
    }
    if ((type->GetFlags() & asOBJ_SCRIPT_OBJECT) == 0) {
        return fail("'" + className + "' is not a script class");
    }
    asIScriptFunction* factory = type->GetFactoryByIndex(0);
    if (factory == nullptr) {
        return fail("No default factory found for class '" + className + "'");
    }
    asIScriptContext* context = AcquireContext();
    if (context == nullptr) {
        return fail("Failed to acquire execution context");
    }
    const int prepared = context->Prepare(factory);
    if (prepared < 0) {
        SetError("Failed to prepare factory for class '" + className + "'");
        ORVEK_LOG_ERROR(SCRIPT, "%s (err=%d)", m_LastError.c_str(), prepared);
        ReleaseContext(context);
        return nullptr;
    }
    const int result = Execute(context);
    if (result == asEXECUTION_FINISHED) {
        auto* object = *static_cast<asIScriptObject**>(context->GetAddressOfReturnValue());
        if (object != nullptr) {
            object->AddRef();
            ReleaseContext(context);
            ORVEK_LOG_INFO(SCRIPT, "Created instance of '%s::%s'", moduleName.c_str(), className.c_str());
            return object;
        }
        ReleaseContext(context);
        return fail("Factory returned null for class '" + className + "'");
    }
    if (result == asEXECUTION_EXCEPTION) {
        const char* exception = context->GetExceptionString();
        SetError("Exception creating '" + className + "': " + (exception != nullptr ? exception : "unknown"));
        ORVEK_LOG_ERROR(SCRIPT, "%s (line %d)", m_LastError.c_str(), context->GetExceptionLineNumber());
    } else {
        SetError("Factory execution failed for class '" + className + "'");
        ORVEK_LOG_ERROR(SCRIPT, "%s (result=%d)", m_LastError.c_str(), result);
    }
    ReleaseContext(context);
    return nullptr;
}

void ScriptEngine::ReleaseInstance(asIScriptObject* object)
{
    if (object != nullptr) {
        object->Release();
    }
}

asIScriptFunction* ScriptEngine::FindMethod(asIScriptObject* object, const std::string& declaration) const
{
    if (object == nullptr) {
        return nullptr;
    }
    asITypeInfo* type = object->GetObjectType();
    return type != nullptr ? type->GetMethodByDecl(declaration.c_str(), true) : nullptr;
}

bool ScriptEngine::ExecuteMethod(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* function)
{
    if (context == nullptr || object == nullptr || function == nullptr) {
        SetError("ExecuteMethod: null context, object, or function");
        return false;
    }
    int r = context->Prepare(function);
    if (r < 0) {
        SetError("ExecuteMethod: Prepare failed (err=" + std::to_string(r) + ")");
        ORVEK_LOG_ERROR(SCRIPT, "%s for %s", m_LastError.c_str(), function->GetDeclaration(true, false, false));
        return false;
    }
    r = context->SetObject(object);
    if (r < 0) {
        SetError("ExecuteMethod: SetObject failed (err=" + std::to_string(r) + ")");
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
    r = Execute(context);
    switch (r) {
    case asEXECUTION_FINISHED: return true;
    case asEXECUTION_EXCEPTION: {
        const asIScriptFunction* where = context->GetExceptionFunction();
        std::string text = "Script exception in " +
                           std::string(where != nullptr ? where->GetDeclaration() : "unknown") + " line " +
                           std::to_string(context->GetExceptionLineNumber());
        if (const char* exception = context->GetExceptionString(); exception != nullptr && exception[0] != '\0') {
            text += std::string(": ") + exception;
        }
        SetError(std::move(text));
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
    case asEXECUTION_SUSPENDED: SetError("Execution suspended (coroutine)"); return false;
    default:
        SetError("ExecuteMethod: unexpected result " + std::to_string(r));
        ORVEK_LOG_ERROR(SCRIPT, "%s", m_LastError.c_str());
        return false;
    }
}

} // namespace Orvek::Scripting
