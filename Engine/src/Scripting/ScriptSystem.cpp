#include "Scripting/ScriptSystem.h"

#include <angelscript.h>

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

void ResetInstance(ScriptInstance& instance)
{
    instance.object.Reset();
    instance.initialized = false;
    instance.started = false;
    instance.hasError = false;
    instance.lastError.clear();
}

} // namespace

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

template <typename Visit>
void ScriptSystem::ForEachInstance(Visit&& visit)
{
    for (const ECS::Entity entity : m_Entities) {
        // The component is looked up again after every visit that ran script code: a script may have changed
        // the list or moved the component. A visit that ran none leaves both where they were.
        ScriptComponent* component = m_World->GetComponent<ScriptComponent>(entity);
        for (std::size_t index = 0; component != nullptr && index < component->scripts.size(); ++index) {
            if (visit(entity, index, component->scripts[index])) {
                component = m_World->GetComponent<ScriptComponent>(entity);
            }
        }
    }
}

void ScriptSystem::InitializeAllScripts()
{
    if (m_World == nullptr || m_Engine == nullptr) {
        return;
    }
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
    // A file that does not compile leaves no module, so there are no properties to read from it either.
    if (m_Engine->CompileScript(path)) {
        if (std::string source; m_Engine->ReadScriptSource(path, source)) {
            MergeScriptProperties(instance->properties, ParseScriptProperties(source));
        }
    }

    // The constructor is script code: the instance is looked up again afterwards.
    ScriptObjectRef object =
        ScriptObjectRef::Adopt(m_Engine->CreateInstance(ScriptEngine::ModuleNameFor(path), className));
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
    bool ran = false;
    return Invoke(entity, index, *instance, method, logName, argument, ran);
}

bool ScriptSystem::Invoke(ECS::Entity entity, std::size_t index, ScriptInstance& instance, LifecycleMethod method,
                          const char* logName, std::optional<float> argument, bool& outRan)
{
    outRan = false;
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
    outRan = true;
    // Held for the call, so the object outlives a script that removes its own component.
    const ScriptObjectRef hold = instance.object;
    bool ok = true;
    if (asIScriptFunction* function = m_Engine->GetEngine()->GetFunctionById(id)) {
        context->Prepare(function);
        context->SetObject(hold.Get());
        if (argument) {
            context->SetArgFloat(0, *argument);
        }
        const int result = context->Execute();
        if (result == asEXECUTION_EXCEPTION) {
            const char* exception = context->GetExceptionString();
            if (ScriptInstance* current = Resolve(entity, index, hold.Get())) {
                current->lastError = exception != nullptr ? exception : "";
                HandleScriptError(*current, logName);
            }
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
    ForEachInstance([&](ECS::Entity entity, std::size_t index, ScriptInstance& instance) {
        bool ran = false;
        if (IsRunning(instance)) {
            Invoke(entity, index, instance, method, logName, value, ran);
        }
        return ran;
    });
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
        ForEachInstance([&](ECS::Entity entity, std::size_t index, ScriptInstance& instance) {
            if (!instance.hasError) {
                return false;
            }
            ResetInstance(instance);
            InitScript(entity, index);
            return true;
        });
    }

    ForEachInstance([&](ECS::Entity entity, std::size_t index, ScriptInstance& found) {
        ScriptInstance* instance = &found;
        bool ran = false;
        if (!instance->initialized) {
            InitScript(entity, index);
            ran = true;
            instance = Resolve(entity, index, nullptr);
        }
        if (instance == nullptr || !instance->initialized) {
            return ran;
        }
        if (!instance->started && !instance->hasError && instance->enabled) {
            instance->started = true; // also when OnStart fails
            CallLifecycleMethod(entity, index, LifecycleMethod::OnStart, "OnStart");
            ran = true;
        }
        return ran;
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
    ForEachInstance([&](ECS::Entity entity, std::size_t index, ScriptInstance& found) {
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
        return true; // releasing the object can run its script destructor
    });
    m_Entities.clear();
    m_FixedAccumulator = 0.0f;
    ORVEK_LOG_INFO(SCRIPT, "All scripts shut down");
}

} // namespace Orvek::Scripting
