// Wave-function collapse at 256 × 256 with 8 tiles that allow every neighbour and 1000 backtracks (as the script
// function calls it), beside a floor: the plain loop that gives the same grid, one draw below 8 per cell in index
// order. Then a 1024 × 1024 grid of 4 open tiles, a constrained 128 × 128 set, and Voronoi at 1024 × 1024.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AI/ProceduralGen/GridGenerators.h"
#include "AI/ProceduralGen/WaveFunctionCollapse.h"
#include "Math/SeededRandom.h"

namespace {

using namespace Orvek::ProceduralGen;

std::vector<int32_t> PlainDraws(uint32_t cells, uint32_t tiles, int32_t seed)
{
    Orvek::Math::SeededRandom rng(seed);
    std::vector<int32_t> ids(cells);
    for (int32_t& id : ids) {
        id = static_cast<int32_t>(rng.Below(tiles));
    }
    return ids;
}

void BM_PlainDrawFloor(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int32_t> ids = PlainDraws(256 * 256, 8, 1);
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_PlainDrawFloor)->Unit(benchmark::kMicrosecond);

void BM_WfcOpenTiles(benchmark::State& state)
{
    const auto side = static_cast<uint32_t>(state.range(0));
    const auto tiles = static_cast<uint32_t>(state.range(1));
    const WFCParams params{side, side, OpenTileSet(tiles), 1000, 1};
    // The grid the floor computes: checked once, outside the timing.
    if (GenerateWFC(params).grid.cells != PlainDraws(side * side, tiles, 1)) {
        state.SkipWithError("the collapse differs from the plain draws");
        return;
    }
    for (auto _ : state) {
        WFCResult result = GenerateWFC(params);
        benchmark::DoNotOptimize(result.grid.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_WfcOpenTiles)->Args({256, 8})->Args({1024, 4})->Unit(benchmark::kMicrosecond);

/// Stripes: a tile allows only itself beside it and any tile above or below.
void BM_WfcConstrained(benchmark::State& state)
{
    std::vector<int32_t> all{0, 1, 2, 3, 4, 5};
    std::vector<WFCTile> tiles;
    for (int32_t i = 0; i < 6; ++i) {
        WFCTile tile;
        tile.id = i;
        tile.allowed = {all, all, {i, (i + 1) % 6}, {i, (i + 5) % 6}};
        tiles.push_back(tile);
    }
    const WFCParams params{128, 128, tiles, 1000, 3};
    if (!GenerateWFC(params).success) {
        state.SkipWithError("the constrained set did not solve");
        return;
    }
    for (auto _ : state) {
        WFCResult result = GenerateWFC(params);
        benchmark::DoNotOptimize(result.grid.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_WfcConstrained)->Unit(benchmark::kMillisecond);

void BM_Voronoi(benchmark::State& state)
{
    for (auto _ : state) {
        VoronoiResult result = GenerateVoronoi({1024, 1024, 256, 1, 0});
        benchmark::DoNotOptimize(result.cells.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_Voronoi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
