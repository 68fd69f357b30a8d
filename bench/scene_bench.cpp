// Loading a scene of N small mesh entities, beside the floor of parsing the same text as JSON alone.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ECS/World.h"
#include "Scene/SceneSerializer.h"

namespace {

/// A scene text with a camera and n one-triangle mesh entities, each with a name and a transform.
std::string MakeSceneText(int n)
{
    nlohmann::json entities = nlohmann::json::array();
    // A braced list becomes a JSON object only when each of its elements is a pair that starts
    // with a string. Objects with one member therefore need double braces: {{"name", "Main
    // Camera"}} is an object, while {"name", "Main Camera"} would be an array of two strings.
    entities.push_back({{"id", 1},
                        {"name", {{"name", "Main Camera"}}},
                        {"transform", {{"position", {0, 3, 9}}, {"rotation", {0, 0, 0, 1}}, {"scale", {1, 1, 1}}}},
                        {"camera", {{"isActive", true}}}});
    const nlohmann::json vertex = {
        {"position", {0, 0, 0}}, {"normal", {0, 0, 1}}, {"uv", {0, 0}}, {"color", {1, 1, 1, 1}}};
    for (int i = 0; i < n; ++i) {
        // Ids start at 100, clear of the camera's 1. Positions fill rows of 300 along x: entity
        // 605 sits at x 5, z 2.
        entities.push_back(
            {{"id", 100 + i},
             {"name", {{"name", "m" + std::to_string(i)}}},
             {"transform", {{"position", {i % 300, 0, i / 300}}, {"rotation", {0, 0, 0, 1}}, {"scale", {1, 1, 1}}}},
             {"mesh", {{"vertices", {vertex, vertex, vertex}}, {"indices", {0, 1, 2}}}}});
    }
    return nlohmann::json{{"formatVersion", 1}, {"entities", entities}}.dump();
}

void BM_LoadScene(benchmark::State& state)
{
    const std::string text = MakeSceneText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // World and serializer are new in each iteration, so no load meets entities left by the
        // last one. Their construction and destruction count in the measured time.
        Orvek::ECS::World world;
        Orvek::Scene::SceneSerializer serializer(&world);
        const auto result = serializer.LoadFromString(text, true);
        if (!result.success) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(world.GetAllEntities().size());
    }
}

void BM_ParseSceneJsonFloor(benchmark::State& state)
{
    const std::string text = MakeSceneText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The parsed tree is a temporary, so freeing it is timed as well.
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
}

} // namespace

BENCHMARK(BM_LoadScene)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseSceneJsonFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
