// A script loop over 10,000 entities that reads a position and a velocity and damages each entity through the
// registered scene and component functions. The floor is the same loop, in the same run, calling natives
// registered by hand that make the same lookups and do the same work.

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Build/ContentSource.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"

namespace {

using namespace Orvek;
using Math::Vector3;

constexpr uint64_t kEntities = 10'000;

// The natives below are registered as plain functions without an object, so they reach the world
// through this pointer. BenchWorld sets it once its entities exist and clears it before the host
// shuts down; each native checks it for null.
ECS::World* sWorld = nullptr;

// Gives a zero vector when there is no world, the entity is not valid or it has no transform, so
// the script loop needs no error path.
Vector3 FloorGetPosition(uint64_t entity)
{
    if (sWorld == nullptr || !sWorld->IsValid(entity)) {
        return {};
    }
    const ECS::TransformComponent* t = sWorld->GetComponent<ECS::TransformComponent>(entity);
    return t != nullptr ? t->position : Vector3{};
}

Vector3 FloorGetVelocity(uint64_t entity)
{
    const ECS::RigidbodyComponent* body =
        sWorld != nullptr ? sWorld->GetComponent<ECS::RigidbodyComponent>(entity) : nullptr;
    return body != nullptr ? body->velocity : Vector3{};
}

// The shield takes the damage first and only the rest reaches health, which stops at zero. With a
// shield of 5 and health of 100, damage of 8 leaves a shield of 0 and health of 97. A running
// invulnerability timer protects health but not the shield, because the shield is reduced before
// the timer is checked.
void FloorDamage(uint64_t entity, float amount)
{
    ECS::HealthComponent* health = sWorld != nullptr ? sWorld->GetComponent<ECS::HealthComponent>(entity) : nullptr;
    if (health == nullptr) {
        return;
    }
    if (health->currentShield > 0.0f) {
        const float absorbed = std::min(amount, health->currentShield);
        health->currentShield -= absorbed;
        amount -= absorbed;
    }
    if (health->invulnerabilityTimer > 0.0f) {
        return;
    }
    health->currentHealth = std::max(health->currentHealth - amount, 0.0f);
}

// The two functions differ only in the natives they call, so the difference in their times is the
// cost of the bindings. Both walk ids from 1 to count rather than asking the world for its
// entities, which relies on the world numbering new entities from 1 without gaps.
constexpr const char* kScript = R"(
float RunBindings(uint64 count) {
    float sum = 0;
    for (uint64 e = 1; e <= count; ++e) {
        Vector3 p = Entity_GetPosition(e);
        Vector3 v = Rigidbody_GetVelocity(e);
        Health_Damage(e, 0.0001f);
        sum += p.x + v.y;
    }
    return sum;
}
float RunFloor(uint64 count) {
    float sum = 0;
    for (uint64 e = 1; e <= count; ++e) {
        Vector3 p = Floor_GetPosition(e);
        Vector3 v = Floor_GetVelocity(e);
        Floor_Damage(e, 0.0001f);
        sum += p.x + v.y;
    }
    return sum;
}
)";

struct BenchWorld {
    BenchWorld()
    {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("orvek-component-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scripts");
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // flushed and closed before the host reads it.
        std::ofstream(root / "scripts" / "Loop.as") << kScript;
        std::filesystem::current_path(root);
        host.Initialize();
        Scripting::RegisterAllBindings(host.GetEngine());
        asIScriptEngine* engine = host.GetEngine();
        // These declarations name Vector3, so that type must be registered before them. They must
        // themselves come before CompileScript, since Loop.as calls all three and would not
        // compile without them.
        engine->RegisterGlobalFunction("Vector3 Floor_GetPosition(uint64)", asFUNCTION(FloorGetPosition), asCALL_CDECL);
        engine->RegisterGlobalFunction("Vector3 Floor_GetVelocity(uint64)", asFUNCTION(FloorGetVelocity), asCALL_CDECL);
        engine->RegisterGlobalFunction("void Floor_Damage(uint64, float)", asFUNCTION(FloorDamage), asCALL_CDECL);
        host.SetScriptDirectory("scripts");
        content = Build::ContentSource::FromFolder(root);
        host.SetContentReader(&content);
        for (uint64_t i = 0; i < kEntities; ++i) {
            const ECS::Entity entity = world.CreateEntity();
            ECS::TransformComponent transform;
            transform.position = {static_cast<float>(i), 0.0f, 0.0f};
            world.AddComponent(entity, transform);
            ECS::RigidbodyComponent body;
            body.velocity = {0.0f, 1.0f, 0.0f};
            world.AddComponent(entity, body);
            world.AddComponent(entity, ECS::HealthComponent{});
        }
        // Both sets of natives are pointed at the same world, so the two loops read and damage the
        // same entities.
        host.Services().world = &world;
        sWorld = &world;
        host.CompileScript("scripts/Loop.as");
        // GetModule returns null when no module has this name; Run turns that into a skipped
        // benchmark instead of a crash.
        module = engine->GetModule("scripts_Loop");
    }
    ~BenchWorld()
    {
        host.Services().world = nullptr;
        sWorld = nullptr;
        host.Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void Run(benchmark::State& state, const char* function)
    {
        asIScriptFunction* loop = module != nullptr ? module->GetFunctionByName(function) : nullptr;
        if (loop == nullptr) {
            state.SkipWithError("the loop script did not compile");
            return;
        }
        for (auto _ : state) {
            // A context from the pool per pass: the host's line budget counts from each acquisition.
            asIScriptContext* context = host.AcquireContext();
            context->Prepare(loop);
            context->SetArgQWord(0, kEntities);
            const int result = Scripting::ScriptEngine::Execute(context);
            // The result is read before the context goes back to the pool, where another user
            // could prepare it again.
            benchmark::DoNotOptimize(context->GetReturnFloat());
            host.ReleaseContext(context);
            // Checked after the release, so that a failed pass gives its context back too.
            if (result != asEXECUTION_FINISHED) {
                state.SkipWithError("the loop did not finish");
                break;
            }
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEntities));
        // The rate is inverted to give seconds per entity: 10 passes over 10,000 entities in 0.01
        // s come to 1e-7, shown as 100n.
        state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations() * kEntities),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    std::filesystem::path root;
    Build::ContentSource content;
    ECS::World world;
    Scripting::ScriptEngine host;
    asIScriptModule* module = nullptr;
};

// Built on first use and kept until the program exits, so repeated calls of a benchmark function
// don't pay for the setup again. Health lost in one benchmark stays lost in the next.
BenchWorld& Shared()
{
    static BenchWorld sBench;
    return sBench;
}

void BM_HandRegisteredFloor(benchmark::State& state) { Shared().Run(state, "RunFloor"); }
void BM_ComponentBindings(benchmark::State& state) { Shared().Run(state, "RunBindings"); }

BENCHMARK(BM_HandRegisteredFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentBindings)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
