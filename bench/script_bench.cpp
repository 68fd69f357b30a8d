// Script updates for 10,000 entities, each with a script whose OnUpdate does a little arithmetic. The
// floor is a direct loop of AngelScript context calls of the same method on the same objects, in the same run,
// on one of the host's contexts: each call gets a fresh line budget, as the system gives it, so that every
// call runs its method to the end instead of being aborted once the budget of the whole loop is spent. The
// argument is written in place, as the system writes it: SetArgFloat's type checks, which the system skips,
// would raise the floor above the engine's own cost of the call.

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Build/ContentSource.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptSystem.h"

namespace {

using namespace Orvek;

constexpr int64_t kEntities = 10'000;

constexpr const char* kScript = R"(
class Mover {
    float x = 0; float v = 1;
    void OnUpdate(float dt) { v = v * 0.99f + dt; x += v * dt; if (x > 100) { x = 0; } }
}
)";

/// One world of scripted entities, built once for both benchmarks.
struct ScriptedWorld {
    ScriptedWorld()
    {
        root = std::filesystem::temp_directory_path() / ("orvek-script-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scripts");
        std::ofstream(root / "scripts" / "Mover.as") << kScript;
        std::filesystem::current_path(root);
        host.Initialize();
        Scripting::RegisterAllBindings(host.GetEngine());
        host.SetScriptDirectory("scripts");
        content = Build::ContentSource::FromFolder(root);
        host.SetContentReader(&content);
        system.SetWorld(&world);
        system.SetEngine(&host);
        system.SetCoroutines(&coroutines);
        for (int64_t i = 0; i < kEntities; ++i) {
            ECS::ScriptComponent component;
            ECS::ScriptInstance instance;
            instance.path = "scripts/Mover.as";
            instance.className = "Mover";
            component.scripts.push_back(instance);
            world.AddComponent(world.CreateEntity(), component);
        }
        system.InitializeAllScripts();
        system.SetEnabled(true);
        system.Update(0.0f); // OnStart pass
    }
    ~ScriptedWorld()
    {
        system.ShutdownAllScripts();
        host.Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    Build::ContentSource content;
    ECS::World world;
    Scripting::ScriptEngine host;
    Scripting::CoroutineScheduler coroutines;
    Scripting::ScriptSystem system;
};

ScriptedWorld& Shared()
{
    static ScriptedWorld sWorld;
    return sWorld;
}

void BM_ScriptSystemUpdate(benchmark::State& state)
{
    ScriptedWorld& w = Shared();
    for (auto _ : state) {
        w.system.Update(0.001f); // below one fixed step: OnUpdate and OnLateUpdate passes only
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations() * kEntities),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DirectContextCallFloor(benchmark::State& state)
{
    ScriptedWorld& w = Shared();
    std::vector<std::pair<asIScriptObject*, asIScriptFunction*>> calls;
    for (const ECS::Entity entity : w.world.GetEntitiesWith<ECS::ScriptComponent>()) {
        asIScriptObject* object = w.world.GetComponent<ECS::ScriptComponent>(entity)->scripts[0].object.Get();
        calls.emplace_back(object, w.host.FindMethod(object, "void OnUpdate(float)"));
    }
    asIScriptContext* context = w.host.AcquireContext();
    std::atomic<uint32_t>* lines = Scripting::ScriptEngine::LineCountOf(context);
    for (auto _ : state) {
        for (const auto& [object, function] : calls) {
            lines->store(0, std::memory_order_relaxed);
            context->Prepare(function);
            context->SetObject(object);
            *static_cast<float*>(context->GetAddressOfArg(0)) = 0.001f;
            context->Execute();
        }
    }
    w.host.ReleaseContext(context);
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations() * kEntities),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DirectContextCallFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSystemUpdate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
