// The Flash-style display-object setters on 10,000 entities with a transform and a sprite: per frame
// Flash_SetX, Flash_SetY, Flash_SetRotation and Flash_SetAlpha on each, through the native functions and from an
// AngelScript loop. The floor, in the same run, makes the same component writes (the same quaternion) through
// World::GetComponent, one lookup per write.

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Build/ContentSource.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"
#include "Scripting/FlashAPIShim.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"

namespace {

using namespace Orvek;

constexpr int kEntities = 10'000;

// Makes the same four calls with the same values as NativeFrame, so the two differ in what the
// script loop itself costs. The array comes in as a handle, and Frame is looked up by this name
// below.
constexpr const char* kScript = R"(
void Frame(array<uint64>@ entities, float t) {
    for (uint i = 0; i < entities.length(); ++i) {
        uint64 e = entities[i];
        Flash_SetX(e, t + i);
        Flash_SetY(e, t - i);
        Flash_SetRotation(e, t * 10);
        Flash_SetAlpha(e, 0.5f);
    }
}
)";

// Each entity gets both components before any benchmark runs; the floor uses the looked-up
// pointers without a null test and relies on that.
struct DisplayWorld {
    DisplayWorld()
    {
        for (int i = 0; i < kEntities; ++i) {
            const ECS::Entity entity = world.CreateEntity();
            world.AddComponent(entity, ECS::TransformComponent{});
            world.AddComponent(entity, ECS::Sprite2DComponent{});
            entities.push_back(entity);
        }
    }

    ECS::World world;
    std::vector<ECS::Entity> entities;
};

DisplayWorld& World()
{
    // Shared by the three benchmarks, so all write to the same entities, and NativeFrame can reach
    // them with t as its only argument.
    static DisplayWorld sWorld;
    return sWorld;
}

// The natives reach the World through the script that calls them, so the loop is itself a native that a
// context of the host runs once per frame, as the player runs every script.
void NativeFrame(float t)
{
    // A float counter beside the loop gives entity n the position t + n, t - n, as in the script
    // and the floor.
    float i = 0.0f;
    for (const ECS::Entity entity : World().entities) {
        Scripting::FlashAPI::Flash_SetX(entity, t + i);
        Scripting::FlashAPI::Flash_SetY(entity, t - i);
        Scripting::FlashAPI::Flash_SetRotation(entity, t * 10.0f);
        Scripting::FlashAPI::Flash_SetAlpha(entity, 0.5f);
        i += 1.0f;
    }
}

void BM_FlashSettersNative(benchmark::State& state)
{
    DisplayWorld& display = World();
    Scripting::ScriptEngine host;
    host.Initialize();
    Scripting::RegisterAllBindings(host.GetEngine());
    // The declaration string has to match the C++ signature, since AngelScript passes the
    // arguments by it; the lookup two lines below uses the same string.
    host.GetEngine()->RegisterGlobalFunction("void NativeFrame(float)", asFUNCTION(NativeFrame), asCALL_CDECL);
    // Has to be set before the first frame, as the setters find their World through the host that
    // runs them.
    host.Services().world = &display.world;
    asIScriptFunction* frame = host.GetEngine()->GetGlobalFunctionByDecl("void NativeFrame(float)");
    asIScriptContext* context = host.AcquireContext();
    float t = 0.0f;
    for (auto _ : state) {
        // Moving the time on changes the positions and the rotation written in each frame.
        t += 0.016f;
        // A context must be prepared again before every run, and arguments can be set only after
        // that.
        context->Prepare(frame);
        context->SetArgFloat(0, t);
        Scripting::ScriptEngine::Execute(context);
    }
    // The context goes back to the host before the host shuts down.
    host.ReleaseContext(context);
    host.Shutdown();
    benchmark::DoNotOptimize(display.world.GetComponent<ECS::TransformComponent>(display.entities[0])->position.x);
    // One item is one entity with all four writes, so the rate reads as entities per second in all
    // three benchmarks.
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_FlashSettersNative)->Unit(benchmark::kMicrosecond);

void BM_Floor_ComponentWrites(benchmark::State& state)
{
    DisplayWorld& display = World();
    ECS::World& world = display.world;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        float i = 0.0f;
        for (const ECS::Entity entity : display.entities) {
            world.GetComponent<ECS::TransformComponent>(entity)->position.x = t + i;
            world.GetComponent<ECS::TransformComponent>(entity)->position.y = t - i;
            // Degrees to radians, then halved, because a quaternion holds the sine and cosine of
            // half the angle. At t = 9 the turn is 90 degrees, half is 0.785, and the rotation
            // becomes (0, 0, 0.707, 0.707).
            const float half = t * 10.0f * 3.1415927f / 180.0f * 0.5f;
            world.GetComponent<ECS::TransformComponent>(entity)->rotation = {0.0f, 0.0f, std::sin(half),
                                                                             std::cos(half)};
            world.GetComponent<ECS::Sprite2DComponent>(entity)->alpha = 0.5f;
            i += 1.0f;
        }
    }
    benchmark::DoNotOptimize(world.GetComponent<ECS::TransformComponent>(display.entities[0])->position.x);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Floor_ComponentWrites)->Unit(benchmark::kMicrosecond);

void BM_FlashSettersFromScript(benchmark::State& state)
{
    DisplayWorld& display = World();
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("orvek-flash-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scripts");
    // The unnamed stream closes at the end of this statement, so the file is fully written before
    // the host compiles it.
    std::ofstream(root / "scripts" / "Flash.as") << kScript;
    Scripting::ScriptEngine host;
    host.Initialize();
    Scripting::RegisterAllBindings(host.GetEngine());
    host.SetScriptDirectory("scripts");
    Build::ContentSource content = Build::ContentSource::FromFolder(root);
    // The host is given the address of content, which therefore has to outlive its use by the
    // host; here both are locals of this function.
    host.SetContentReader(&content);
    host.Services().world = &display.world;
    if (!host.CompileScript("scripts/Flash.as")) {
        state.SkipWithError("the script did not compile");
        return;
    }
    asIScriptEngine* engine = host.GetEngine();
    // The module for scripts/Flash.as is found under its path with an underscore for the slash and
    // no extension.
    asIScriptFunction* frame = engine->GetModule("scripts_Flash")->GetFunctionByName("Frame");
    asITypeInfo* arrayType = engine->GetTypeInfoByDecl("array<uint64>");
    // The host's context, with a fresh line budget per frame: the budget would end the run, not a frame.
    asIScriptContext* context = host.AcquireContext();
    std::atomic<uint32_t>* lines = Scripting::ScriptEngine::LineCountOf(context);
    // The ids go in once, as a script would keep them.
    void* list = engine->CreateScriptObject(arrayType);
    // The array is sized and filled through its own script methods, so this code needs no C++ type
    // for it.
    asIScriptFunction* resize = arrayType->GetMethodByDecl("void resize(uint)");
    asIScriptFunction* at = arrayType->GetMethodByDecl("uint64& opIndex(uint)");
    context->Prepare(resize);
    // Sets the object the method is called on; like the arguments, it has to be set after Prepare.
    context->SetObject(list);
    context->SetArgDWord(0, kEntities);
    context->Execute();
    for (int i = 0; i < kEntities; ++i) {
        // opIndex returns a reference, so the return address is the element itself and the id is
        // written straight into the array. That has to happen before the context is prepared for
        // the next element.
        context->Prepare(at);
        context->SetObject(list);
        context->SetArgDWord(0, static_cast<asDWORD>(i));
        context->Execute();
        *static_cast<uint64_t*>(context->GetReturnAddress()) = display.entities[static_cast<size_t>(i)];
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        lines->store(0, std::memory_order_relaxed);
        context->Prepare(frame);
        // Frame takes a handle, so the 10,000 ids are not copied for each frame.
        context->SetArgObject(0, list);
        context->SetArgFloat(1, t);
        // A script that was stopped or threw would give a figure for part of the work, so the run
        // is marked as failed. Leaving the loop instead of returning still reaches the releases
        // below.
        if (Scripting::ScriptEngine::Execute(context) != asEXECUTION_FINISHED) {
            state.SkipWithError("the frame did not finish");
            break;
        }
    }
    // The array was created by the engine and is released while the engine still exists; the
    // shutdown comes after both releases.
    engine->ReleaseScriptObject(list, arrayType);
    host.ReleaseContext(context);
    state.SetItemsProcessed(state.iterations() * kEntities);
    host.Shutdown();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // end the benchmark.
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_FlashSettersFromScript)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
