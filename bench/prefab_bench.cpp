// Instantiating a cached 100-entity prefab 1,000 times, beside the floor of building the same entities by hand
// with CreateEntity, AddComponent and ReparentEntity. The mesh variant carries a 1,000-vertex mesh on its root,
// which the mesh handler parses from its text on every instantiation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Assets/PrefabManager.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindingsScene.h"

namespace {

using namespace Orvek;

// Two benchmarks share one tree shape and one mesh builder, so their times can be compared. The
// first describes the entities as component records with values under string keys and has the
// prefab manager turn them into entities; the second skips the records and calls the world
// directly. ParentOf gives the links to both, and MakeMesh the root's mesh. The component values,
// the id and the path are written out twice, once for each side, so a change to one needs the same
// change in the other.
constexpr int kEntities = 100;
constexpr int kInstances = 1000;

// A tree with four children to a node, stored level by level: 1 to 4 hang under 0, 5 to 8 under 1,
// and 99 under 24. The root gives -1. A parent's index is lower than its child's, so a parent
// comes first in the list.
int ParentOf(int i) { return i == 0 ? -1 : (i - 1) / 4; }

ECS::MeshComponent MakeMesh(int vertices)
{
    // Zero vertices give an empty mesh, and the division by the count for uv is then not reached.
    ECS::MeshComponent mesh;
    for (int i = 0; i < vertices; ++i) {
        ECS::Vertex v;
        v.position = {static_cast<float>(i) * 0.01f, 0.5f, -0.25f};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.uv = {0.5f, static_cast<float>(i) / vertices};
        mesh.vertices.push_back(v);
        mesh.indices.push_back(static_cast<uint32_t>(i));
    }
    return mesh;
}

/// The prefab in memory, as a load leaves it in the cache.
Assets::Prefab MakePrefab(Assets::PrefabManager& prefabs, int meshVertices)
{
    Assets::Prefab prefab;
    prefab.name = "Bench";
    prefab.sourcePath = "prefabs/bench.prefab";
    prefab.id = 1;
    for (int i = 0; i < kEntities; ++i) {
        Assets::PrefabEntity entity;
        entity.parentIndex = ParentOf(i);
        Assets::PrefabComponentData transform;
        transform.type = "Transform";
        transform.vec3s["position"] = {static_cast<float>(i), 0.0f, 1.0f};
        transform.vec3s["scale"] = {1.0f, 1.0f, 1.0f};
        transform.vec4s["rotation"] = {0.0f, 0.0f, 0.0f, 1.0f};
        Assets::PrefabComponentData name;
        name.type = "Name";
        name.strings["name"] = "part" + std::to_string(i);
        Assets::PrefabComponentData material;
        material.type = "Material";
        material.vec3s["baseColor"] = {1.0f, 0.8f, 0.2f};
        material.floats["roughness"] = 0.4f;
        material.floats["emissiveStrength"] = 2.0f;
        Assets::PrefabComponentData light;
        light.type = "Light";
        light.ints["type"] = 1;
        light.floats["intensity"] = 3.0f;
        light.floats["range"] = 12.0f;
        light.bools["castShadows"] = false;
        entity.components = {transform, name, material, light};
        if (i == 0 && meshVertices > 0) {
            // The mesh data comes from the handler's own capture, so it has the form that the same
            // handler reads back. Capture works on an entity, hence the throwaway world with a
            // single holder.
            ECS::World scratch;
            const ECS::Entity holder = scratch.CreateEntity();
            scratch.AddComponent(holder, MakeMesh(meshVertices));
            entity.components.push_back(prefabs.FindHandler("Mesh")->capture(scratch, holder));
        }
        prefab.entities.push_back(std::move(entity));
    }
    return prefab;
}

void BM_InstantiatePrefab(benchmark::State& state)
{
    Assets::PrefabManager prefabs;
    const Assets::Prefab prefab = MakePrefab(prefabs, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh world for each iteration keeps entities from piling up across iterations. Making
        // and destroying it falls inside the timing, here and in the floor alike.
        ECS::World world;
        for (int n = 0; n < kInstances; ++n) {
            benchmark::DoNotOptimize(prefabs.Instantiate(world, prefab, {1, 2, 3}, {0, 90, 0}, {1, 1, 1}));
        }
    }
    // An item is one whole instance, not one entity: an iteration counts 1,000 items for 100,000
    // entities.
    state.SetItemsProcessed(state.iterations() * kInstances);
}

/// The same entities and values built directly: the least any instantiation has to do.
void BM_BuildByHandFloor(benchmark::State& state)
{
    const int meshVertices = static_cast<int>(state.range(0));
    // Built once outside the timing and const, so the loop pays for handing over a finished mesh
    // and not for building one.
    const ECS::MeshComponent mesh = MakeMesh(meshVertices);
    for (auto _ : state) {
        ECS::World world;
        for (int n = 0; n < kInstances; ++n) {
            std::vector<ECS::Entity> made;
            made.reserve(kEntities);
            for (int i = 0; i < kEntities; ++i) {
                const ECS::Entity entity = world.CreateEntity();
                made.push_back(entity);
                ECS::TransformComponent transform;
                transform.position = {static_cast<float>(i), 0.0f, 1.0f};
                world.AddComponent(entity, transform);
                world.AddComponent(entity, ECS::NameComponent{"part" + std::to_string(i)});
                ECS::MaterialComponent material;
                material.baseColor = {1.0f, 0.8f, 0.2f};
                material.roughness = 0.4f;
                material.emissiveStrength = 2.0f;
                world.AddComponent(entity, material);
                ECS::LightComponent light;
                light.intensity = 3.0f;
                light.range = 12.0f;
                light.castShadows = false;
                world.AddComponent(entity, light);
                if (i == 0 && meshVertices > 0) {
                    world.AddComponent(entity, mesh);
                }
            }
            // Starts at 1 because the root has no parent: ParentOf(0) is -1, which the cast would
            // turn into a huge index.
            for (int i = 1; i < kEntities; ++i) {
                Scripting::ReparentEntity(&world, made[static_cast<std::size_t>(i)],
                                          made[static_cast<std::size_t>(ParentOf(i))]);
            }
            // The id and path repeat those MakePrefab sets.
            world.AddComponent(made[0], Assets::PrefabInstanceComponent{1, "prefabs/bench.prefab"});
            benchmark::DoNotOptimize(made.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

} // namespace

// The argument is the vertex count of the root's mesh, 0 for none. The iteration count is fixed,
// so a run makes 3 x 1,000 x 100 = 300,000 entities.
BENCHMARK(BM_InstantiatePrefab)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildByHandFloor)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
