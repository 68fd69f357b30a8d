#include "Gameplay/ScriptMethodCall.h"

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptEngine.h"

namespace Orvek::Gameplay {

void CallScriptMethod(Scripting::ScriptEngine* engine, ECS::World& world, ECS::Entity entity, const std::string& name,
                      std::string& declaration)
{
    if (engine == nullptr || name.empty()) {
        return;
    }
    declaration.assign("void ").append(name).append("()");
    for (size_t i = 0;; ++i) {
        // Fetched again each time round: the last call may have moved or removed the component.
        auto* scripts = world.GetComponent<ECS::ScriptComponent>(entity);
        if (scripts == nullptr || i >= scripts->scripts.size()) {
            return;
        }
        const ECS::ScriptInstance& instance = scripts->scripts[i];
        if (!instance.initialized || !instance.object) {
            continue;
        }
        // A reference of our own: the call may drop the component that holds the instance's.
        const ECS::ScriptObjectRef keep = instance.object;
        asIScriptObject* object = keep.Get();
        asIScriptFunction* method = engine->FindMethod(object, declaration);
        if (method == nullptr) {
            continue;
        }
        asIScriptContext* context = engine->AcquireContext();
        if (context == nullptr) {
            return;
        }
        engine->ExecuteMethod(context, object, method);
        engine->ReleaseContext(context);
    }
}

} // namespace Orvek::Gameplay
