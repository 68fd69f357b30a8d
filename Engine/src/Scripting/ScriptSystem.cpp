#include "Scripting/ScriptSystem.h"

#include <angelscript.h>

#include <mutex>
#include <span>
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptObjectQueries.h"
#include "Scripting/ScriptPropertyParser.h"

namespace Orvek::Scripting {

using ECS::ScriptComponent;
using ECS::ScriptInstance;
using ECS::ScriptObjectRef;

namespace {

constexpr const char* kLifecycleDeclarations[ECS::kScriptLifecycleMethodCount] = {
    "void OnCreate()",
    "void OnStart()",
    "void OnUpdate(float)",
    "void OnFixedUpdate(float)",
    "void OnLateUpdate(float)",
    "void OnDestroy()",
    "void OnEnable()",
    "void OnDisable()",
    "void OnCollisionEnter(uint64)",
    "void OnCollisionStay(uint64)",
    "void OnCollisionExit(uint64)",
    "void OnTriggerEnter(uint64)",
    "void OnTriggerExit(uint64)",
};

bool IsRunning(const ScriptInstance& instance)
{
    return instance.initialized && instance.started && instance.enabled && !instance.hasError;
}

bool Every(const ScriptInstance&) { return true; }

void ResetInstance(ScriptInstance& instance)
{
    instance.object.Reset();
    instance.initialized = false;
    instance.started = false;
    instance.hasError = false;
    instance.lastError.clear();
}

using ScriptPool = ECS::ComponentPool<ScriptComponent>;

/// The entity's instances in the storage, none without a component; with the World's lock held.
inline std::span<ScriptInstance> InstancesIn(ScriptPool* pool, ECS::Entity entity)
{
    ScriptComponent* component = pool != nullptr ? pool->Get(entity) : nullptr;
    return component != nullptr ? std::span<ScriptInstance>(component->scripts) : std::span<ScriptInstance>();
}

/// Whether wants picks any instance of the storage; with the World's lock held.
template <typename Wants>
bool AnyInstanceWanted(const ScriptPool* pool, Wants& wants)
{
    if (pool == nullptr) {
        return false;
    }
    for (const ScriptComponent& component : pool->GetComponents()) {
        for (const ScriptInstance& instance : component.scripts) {
            if (wants(instance)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::span<const char* const> LifecycleDeclarations() { return kLifecycleDeclarations; }

ScriptInstance* ScriptSystem::Resolve(ECS::Entity entity, std::size_t index, const asIScriptObject* expected) const
{
    if (m_World == nullptr) {
        return nullptr;
    }
    ScriptComponent* component = m_World->GetComponent<ScriptComponent>(entity);
    if (component == nullptr || index >= component->scripts.size()) {
        return nullptr;
    }
    ScriptInstance& instance = component->scripts[index];
    if (expected != nullptr && instance.object.Get() != expected) {
        return nullptr;
    }
    return &instance;
}

template <typename Wants, typename Visit>
void ScriptSystem::ForEachInstance(Wants&& wants, Visit&& visit)
{
    std::unique_lock lock(m_World->GetMutex());
    ScriptPool* pool = m_World->FindPool<ScriptComponent>();
    // Most passes of a frame find nothing to call (every instance started, no class with OnLateUpdate): one
    // read of the records where they lie answers that without a lookup per entity. It is asked afresh on
    // every pass, under the lock, so no edit of a record can make it wrong.
    if (!AnyInstanceWanted(pool, wants)) {
        return;
    }
    for (const ECS::Entity entity : m_Entities) {
        std::span<ScriptInstance> scripts = InstancesIn(pool, entity);
        for (std::size_t index = 0; index < scripts.size(); ++index) {
            ScriptInstance& instance = scripts[index];
            if (!wants(instance)) {
                continue;
            }
            // Script code may call into the World, or wait for a thread that does: it never runs under the lock.
            lock.unlock();
            visit(entity, index, instance);
            lock.lock();
            // The script may have changed the list, moved the component or dropped the whole storage.
            pool = m_World->FindPool<ScriptComponent>();
            scripts = InstancesIn(pool, entity);
            if (m_PassObject != nullptr && (index >= scripts.size() || scripts[index].object.Get() != m_PassObject)) {
                // The instance let go of its object during the call, so the pass's context may hold the last
                // reference: it goes now, as it does with a context of the call's own, and not when the next
                // call prepares the context. Its destructor is script code.
                lock.unlock();
                ReleasePassObject();
                lock.lock();
                pool = m_World->FindPool<ScriptComponent>();
                scripts = InstancesIn(pool, entity);
            }
        }
    }
}

void ScriptSystem::InitializeAllScripts()
{
    if (m_World == nullptr || m_Engine == nullptr) {
        return;
    }
    m_CompiledFiles.clear(); // every file is built afresh once, as a new scene expects
    const std::vector<ECS::Entity> current = m_World->GetEntitiesWith<ScriptComponent>();
    for (const ECS::Entity entity : current) {
        for (std::size_t index = 0; const ScriptInstance* instance = Resolve(entity, index, nullptr); ++index) {
            if (!instance->initialized) {
                InitScript(entity, index);
            }
        }
    }
    ORVEK_LOG_INFO(SCRIPT, "All scripts initialized");
}

void ScriptSystem::InitScript(ECS::Entity entity, std::size_t index)
{
    ScriptInstance* instance = Resolve(entity, index, nullptr);
    if (m_Engine == nullptr || instance == nullptr || instance->initialized) {
        return;
    }
    const std::string path = instance->path;
    const std::string className = instance->className;
    const std::string module = ScriptEngine::ModuleNameFor(path);
    auto compiled = m_CompiledFiles.find(path);
    if (compiled != m_CompiledFiles.end() && compiled->second.built) {
        // The module may have gone (a failed reload) or been rebuilt from another file of the same name.
        const auto built = m_Engine->GetModules().find(module);
        if (built == m_Engine->GetModules().end() || built->second.filePath != path ||
            m_Engine->GetEngine()->GetModule(module.c_str(), asGM_ONLY_IF_EXISTS) == nullptr) {
            m_CompiledFiles.erase(compiled);
            compiled = m_CompiledFiles.end();
        }
    }
    const bool compiledNow = compiled == m_CompiledFiles.end();
    if (compiledNow) {
        CompiledFile file;
        // Read first: a change made while it builds is still a change.
        file.fileTime = m_Engine->ReadScriptFileTime(path);
        file.built = m_Engine->CompileScript(path);
        // A file that does not compile leaves no module, so there are no properties to read from it either.
        if (std::string source; file.built && m_Engine->ReadScriptSource(path, source)) {
            file.declared = ParseScriptProperties(source);
        }
        compiled = m_CompiledFiles.emplace(path, std::move(file)).first;
    }
    if (compiled->second.built) {
        MergeScriptProperties(instance->properties, compiled->second.declared);
    } else if (!compiledNow && instance->hasError) {
        return; // it failed on this very build, and said so then
    }

    // The constructor is script code: the instance is looked up again afterwards.
    ScriptObjectRef object = ScriptObjectRef::Adopt(m_Engine->CreateInstance(module, className));
    instance = Resolve(entity, index, nullptr);
    if (instance == nullptr) {
        return;
    }
    if (!object) {
        instance->hasError = true;
        instance->lastError = "Failed to create instance of " + className;
        ORVEK_LOG_ERROR(SCRIPT, "%s", instance->lastError.c_str());
        return;
    }
    asIScriptObject* raw = object.Get();
    instance->object = std::move(object);
    instance->hasError = false;
    instance->lastError.clear();
    CacheLifecycleMethods(*instance);
    m_Engine->ApplyProperties(raw, instance->properties);
    WriteEntityIdField(raw, entity);
    instance->initialized = true;
    CallLifecycleMethod(entity, index, LifecycleMethod::OnCreate, "OnCreate");
    if (Resolve(entity, index, raw) != nullptr) {
        CallLifecycleMethod(entity, index, LifecycleMethod::OnEnable, "OnEnable");
    }
}

void ScriptSystem::ForgetChangedFailedFiles()
{
    // A broken script is compiled again when the game maker saves it, not on every frame: a fixed one starts,
    // and one still broken reports once per change.
    std::erase_if(m_CompiledFiles, [this](const auto& entry) {
        return !entry.second.built && m_Engine->ReadScriptFileTime(entry.first) != entry.second.fileTime;
    });
}

void ScriptSystem::CacheLifecycleMethods(ScriptInstance& instance) const
{
    if (!instance.object || instance.object.Get()->GetObjectType() == nullptr) {
        return;
    }
    asITypeInfo* type = instance.object.Get()->GetObjectType();
    for (std::size_t i = 0; i < ECS::kScriptLifecycleMethodCount; ++i) {
        const asIScriptFunction* method = type->GetMethodByDecl(kLifecycleDeclarations[i], true);
        instance.lifecycleIds[i] = method != nullptr ? method->GetId() : -1;
    }
}

bool ScriptSystem::Call(ECS::Entity entity, std::size_t index, LifecycleMethod method, const char* logName,
                        std::optional<float> argument)
{
    ScriptInstance* instance = Resolve(entity, index, nullptr);
    if (instance == nullptr) {
        return true;
    }
    return Invoke(entity, index, *instance, method, logName, argument);
}

asIScriptContext* ScriptSystem::PassContext()
{
    if (m_PassContext == nullptr) {
        m_PassContext = m_Engine->AcquireContext();
        m_PassLineCount = ScriptEngine::LineCountOf(m_PassContext);
    }
    if (m_PassLineCount != nullptr) {
        m_PassLineCount->store(0, std::memory_order_relaxed);
    }
    return m_PassContext;
}

void ScriptSystem::ReleasePassObject()
{
    m_PassObject = nullptr;
    m_PassContext->Unprepare();
}

void ScriptSystem::EndPass()
{
    if (m_PassContext != nullptr && m_Engine != nullptr) {
        m_Engine->ReleaseContext(m_PassContext);
    }
    m_PassContext = nullptr;
    m_PassLineCount = nullptr;
    m_PassObject = nullptr;
}

bool ScriptSystem::Invoke(ECS::Entity entity, std::size_t index, ScriptInstance& instance, LifecycleMethod method,
                          const char* logName, std::optional<float> argument)
{
    const int32_t id = instance.lifecycleIds[static_cast<std::size_t>(method)];
    if (id < 0 || !instance.object || instance.hasError || !instance.enabled) {
        return true;
    }
    if (m_Engine == nullptr) {
        return false;
    }
    asIScriptContext* context = m_Engine->AcquireContext();
    if (context == nullptr) {
        return false;
    }
    // Held for the call, so the object outlives a script that removes its own component.
    const ScriptObjectRef hold = instance.object;
    asIScriptObject* const object = instance.object.Get();
    bool ok = true;
    if (asIScriptFunction* function = m_Engine->GetEngine()->GetFunctionById(id)) {
        context->Prepare(function);
        context->SetObject(object);
        if (argument) {
            context->SetArgFloat(0, *argument);
        }
        const int result = ScriptEngine::Execute(context);
        if (result == asEXECUTION_EXCEPTION) {
            RecordException(entity, index, object, *context, logName);
            ok = false;
        } else if (result == asCONTEXT_NOT_PREPARED && !argument) {
            // Nothing ran, so the instance is still where it was.
            ORVEK_LOG_ERROR(SCRIPT, "Context not prepared for %s::%s", instance.className.c_str(), logName);
            ok = false;
        }
    }
    m_Engine->ReleaseContext(context);
    return ok;
}

void ScriptSystem::RecordException(ECS::Entity entity, std::size_t index, const asIScriptObject* object,
                                   asIScriptContext& context, const char* logName)
{
    const char* exception = context.GetExceptionString();
    // The call may have moved or dropped the instance: only the one still running that object takes the error.
    if (ScriptInstance* current = Resolve(entity, index, object)) {
        current->lastError = exception != nullptr ? exception : "";
        HandleScriptError(*current, logName);
    }
}

void ScriptSystem::InvokeOnPass(ECS::Entity entity, std::size_t index, ScriptInstance& instance, int32_t id,
                                const char* logName, float argument)
{
    asIScriptObject* const object = instance.object.Get();
    if (object == nullptr || m_Engine == nullptr) {
        return;
    }
    asIScriptContext* context = PassContext();
    asIScriptFunction* function = context != nullptr ? m_Engine->GetEngine()->GetFunctionById(id) : nullptr;
    if (function == nullptr) {
        return;
    }
    // The context holds the object from SetObject on, and the object of its previous call is never the last
    // reference that preparing drops.
    m_PassObject = nullptr;
    const bool prepared = context->Prepare(function) >= 0;
    context->SetObject(object);
    // The method was found by a declaration with one float parameter: the argument goes straight into its
    // place, without the type checks of SetArgFloat. Nothing is written when the context is not prepared.
    if (void* slot = context->GetAddressOfArg(0)) {
        *static_cast<float*>(slot) = argument;
    }
    const int result = ScriptEngine::Execute(context);
    if (result != asEXECUTION_FINISHED) {
        EndUnfinishedPassCall(entity, index, object, result, logName);
    } else if (prepared) {
        m_PassObject = object;
    }
}

void ScriptSystem::EndUnfinishedPassCall(ECS::Entity entity, std::size_t index, const asIScriptObject* object,
                                         int result, const char* logName)
{
    if (result == asEXECUTION_SUSPENDED) {
        // It cannot be prepared again: the next call takes another.
        m_Engine->ReleaseContext(m_PassContext);
        m_PassContext = nullptr;
        m_PassLineCount = nullptr;
        return;
    }
    if (result == asEXECUTION_EXCEPTION) {
        RecordException(entity, index, object, *m_PassContext, logName);
    }
    // The stack of a call that threw or was aborted is cleaned now, as with a context of the call's own.
    m_PassContext->Unprepare();
}

bool ScriptSystem::CallLifecycleMethod(ECS::Entity entity, std::size_t index, LifecycleMethod method,
                                       const char* logName)
{
    return Call(entity, index, method, logName, std::nullopt);
}

bool ScriptSystem::CallLifecycleMethodWithFloat(ECS::Entity entity, std::size_t index, LifecycleMethod method,
                                                const char* logName, float value)
{
    return Call(entity, index, method, logName, value);
}

void ScriptSystem::HandleScriptError(ScriptInstance& instance, const char* logName) const
{
    instance.hasError = true;
    if (instance.lastError.empty() && m_Engine != nullptr) {
        instance.lastError = m_Engine->GetLastError();
    }
    if (instance.lastError.empty()) {
        instance.lastError = std::string("Unknown error in ") + logName;
    }
    ORVEK_LOG_ERROR(SCRIPT, "Script error in %s::%s: %s", instance.className.c_str(), logName,
                    instance.lastError.c_str());
}

void ScriptSystem::RunOnRunning(LifecycleMethod method, const char* logName, float value)
{
    const std::size_t slot = static_cast<std::size_t>(method);
    // Calls made while a script runs (a pass started from script code, or inside another pass) take contexts
    // of their own, which continue the running script's line count.
    const bool outermost = !m_InPass;
    const bool onPassContext = outermost && asGetActiveContext() == nullptr;
    m_InPass = true;
    ForEachInstance(
        [slot](const ScriptInstance& instance) { return instance.lifecycleIds[slot] >= 0 && IsRunning(instance); },
        [&](ECS::Entity entity, std::size_t index, ScriptInstance& instance) {
            if (onPassContext) {
                InvokeOnPass(entity, index, instance, instance.lifecycleIds[slot], logName, value);
            } else {
                Invoke(entity, index, instance, method, logName, value);
            }
        });
    if (outermost) {
        EndPass();
        m_InPass = false;
    }
}

void ScriptSystem::FixedUpdate(float step)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    RunOnRunning(LifecycleMethod::OnFixedUpdate, "OnFixedUpdate", step);
}

void ScriptSystem::LateUpdate(float dt)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    RunOnRunning(LifecycleMethod::OnLateUpdate, "OnLateUpdate", dt);
}

void ScriptSystem::Update(float dt)
{
    if (!m_Enabled || m_World == nullptr || m_Engine == nullptr) {
        return;
    }
    m_Entities = m_World->GetEntitiesWith<ScriptComponent>();

    m_Engine->PollFileChanges();
    if (m_Engine->ProcessHotReload()) {
        m_CompiledFiles.clear(); // the declared properties may have changed with the files
        ForEachInstance([](const ScriptInstance& instance) { return instance.hasError; },
                        [&](ECS::Entity entity, std::size_t index, ScriptInstance& instance) {
                            ResetInstance(instance);
                            InitScript(entity, index);
                        });
    }
    ForgetChangedFailedFiles();

    ForEachInstance(
        [](const ScriptInstance& instance) {
            return !instance.initialized || (!instance.started && !instance.hasError && instance.enabled);
        },
        [&](ECS::Entity entity, std::size_t index, ScriptInstance& found) {
            ScriptInstance* instance = &found;
            if (!instance->initialized) {
                InitScript(entity, index);
                instance = Resolve(entity, index, nullptr);
            }
            if (instance == nullptr || !instance->initialized) {
                return;
            }
            if (!instance->started && !instance->hasError && instance->enabled) {
                instance->started = true; // also when OnStart fails
                CallLifecycleMethod(entity, index, LifecycleMethod::OnStart, "OnStart");
            }
        });

    m_FixedAccumulator += dt;
    while (m_FixedAccumulator >= kFixedStep) {
        FixedUpdate(kFixedStep);
        m_FixedAccumulator -= kFixedStep;
    }

    RunOnRunning(LifecycleMethod::OnUpdate, "OnUpdate", dt);
    if (m_Coroutines != nullptr) {
        m_Coroutines->Update(dt);
    }
    LateUpdate(dt);
}

void ScriptSystem::ShutdownAllScripts()
{
    if (m_World == nullptr) {
        return;
    }
    m_Entities = m_World->GetEntitiesWith<ScriptComponent>();
    ForEachInstance(Every, [&](ECS::Entity entity, std::size_t index, ScriptInstance& found) {
        ScriptInstance* instance = &found;
        if (instance->initialized && instance->object && !instance->hasError) {
            const asIScriptObject* object = instance->object.Get();
            CallLifecycleMethod(entity, index, LifecycleMethod::OnDisable, "OnDisable");
            if (Resolve(entity, index, object) != nullptr) {
                CallLifecycleMethod(entity, index, LifecycleMethod::OnDestroy, "OnDestroy");
            }
            instance = Resolve(entity, index, nullptr);
        }
        if (instance != nullptr) {
            if (m_Engine == nullptr) {
                instance->object.Detach();
            }
            ResetInstance(*instance);
        }
    });
    m_Entities.clear();
    m_FixedAccumulator = 0.0f;
    ORVEK_LOG_INFO(SCRIPT, "All scripts shut down");
}

} // namespace Orvek::Scripting
