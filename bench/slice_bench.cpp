// Mesh slicing of a 1,280-triangle sphere beside a floor: the same sites' planes applied by a plain loop that clips
// the same vertices with the same inside rule, interpolation and fan into vectors it reuses, without caps or
// statistics. Then a whole destruction: the cut and the "Fragment" entities it makes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/World.h"
#include "Simulation/DestructionSystem.h"
#include "Simulation/MeshSlicer.h"

namespace {

using namespace Orvek;
using ECS::Vertex;
using Math::Vector3;
namespace MeshSlicer = Simulation::MeshSlicer;

/// A unit sphere of 32 slices and 21 stacks: two fans of 32 and 19 bands of 64, 1,280 triangles.
ECS::MeshComponent Sphere()
{
    constexpr uint32_t kSlices = 32;
    constexpr uint32_t kStacks = 21;
    ECS::MeshComponent mesh;
    // Runs to kStacks inclusive, which makes 22 rings of 32 vertices, 704 in all. The first and
    // last ring each collapse to a pole, with their 32 vertices at practically one point.
    for (uint32_t stack = 0; stack <= kStacks; ++stack) {
        const float phi = 3.14159265f * static_cast<float>(stack) / kStacks;
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            const float theta = 6.2831853f * static_cast<float>(slice) / kSlices;
            Vertex vertex;
            vertex.position = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            // On a unit sphere around the origin the position is already the unit normal.
            vertex.normal = vertex.position;
            vertex.uv = {static_cast<float>(slice) / kSlices, static_cast<float>(stack) / kStacks};
            mesh.vertices.push_back(vertex);
        }
    }
    // The slice wraps around, so the last column joins the first without a second seam of
    // vertices: at(5, 32) is 160, the same as at(5, 0).
    const auto at = [](uint32_t stack, uint32_t slice) { return stack * kSlices + slice % kSlices; };
    for (uint32_t stack = 0; stack < kStacks; ++stack) {
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            // Each cell of the grid is two triangles, but at a pole one of them would have two
            // corners in the same place. The top band skips this one and the bottom band skips the
            // other.
            if (stack != 0) {
                mesh.indices.insert(mesh.indices.end(), {at(stack, slice), at(stack + 1, slice), at(stack, slice + 1)});
            }
            if (stack != kStacks - 1) {
                mesh.indices.insert(mesh.indices.end(),
                                    {at(stack, slice + 1), at(stack + 1, slice), at(stack + 1, slice + 1)});
            }
        }
    }
    return mesh;
}

const ECS::MeshComponent& SharedSphere()
{
    static const ECS::MeshComponent sSphere = Sphere();
    return sSphere;
}

// The seed must equal the start value of s in BM_SliceFloor_PlainClips, or the two benchmarks
// would cut along different planes.
Simulation::SliceParams Params(int64_t pieces)
{
    Simulation::SliceParams params;
    params.pieceCount = static_cast<uint32_t>(pieces);
    params.impactBias = 0.0f;
    params.seed = 12345;
    return params;
}

void BM_SliceMesh(benchmark::State& state)
{
    const ECS::MeshComponent& sphere = SharedSphere();
    const Simulation::SliceParams params = Params(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeshSlicer::SliceMesh(sphere.vertices, sphere.indices, params));
    }
}
BENCHMARK(BM_SliceMesh)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

/// The same planes, clipped by a plain loop without caps, into buffers kept across pieces.
void BM_SliceFloor_PlainClips(benchmark::State& state)
{
    const ECS::MeshComponent& sphere = SharedSphere();
    const auto count = static_cast<uint32_t>(state.range(0));
    // The box of a unit sphere is [-1, 1]^3 (to float precision); the sites are scattered as the slicer does.
    Vector3 low = sphere.vertices[0].position;
    Vector3 high = low;
    for (const Vertex& vertex : sphere.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], vertex.position[axis]);
            high[axis] = std::max(high[axis], vertex.position[axis]);
        }
    }
    std::vector<Vector3> sites(count);
    uint32_t s = 12345;
    for (Vector3& site : sites) {
        for (int axis = 0; axis < 3; ++axis) {
            // The generator steps once per axis, in x, y, z order, and wraps modulo 2^32. Its low
            // 16 bits are scaled by 1/65536 to a fraction from 0 up to but not including 1: 0x8000
            // gives 0.5, the middle of the box on that axis.
            s = s * 1664525u + 1013904223u;
            site[axis] = low[axis] + (static_cast<float>(s & 0xFFFFu) * 1.52587890625e-5f) * (high[axis] - low[axis]);
        }
    }
    // Two sets of buffers take turns as input and output of a clip. clear() keeps their capacity,
    // so allocations die out once they have grown to the largest piece.
    std::vector<Vertex> vertices[2];
    std::vector<uint32_t> indices[2];
    for (auto _ : state) {
        // Piece j is the part of the surface nearer to site j than to any other site. It is found
        // by starting from the whole sphere and clipping it once against each other site.
        for (uint32_t j = 0; j < count; ++j) {
            const std::vector<Vertex>* inVertices = &sphere.vertices;
            const std::vector<uint32_t>* inIndices = &sphere.indices;
            int next = 0;
            for (uint32_t i = 0; i < count; ++i) {
                if (i == j) {
                    continue;
                }
                // The plane lies halfway between the two sites with its normal towards site j, so
                // distances are positive on the side to keep. For site j at x = 1 and site i at
                // the origin, n is (1, 0, 0) and offset is -0.5; a vertex at x = 0.75 has distance
                // 0.25 and stays.
                const Vector3 n = (sites[j] - sites[i]).Normalized();
                const float offset = -n.Dot((sites[j] + sites[i]) * 0.5f);
                std::vector<Vertex>& outVertices = vertices[next];
                std::vector<uint32_t>& outIndices = indices[next];
                outVertices.clear();
                outIndices.clear();
                for (std::size_t t = 0; t + 2 < inIndices->size(); t += 3) {
                    const Vertex* corner[3] = {&(*inVertices)[(*inIndices)[t]], &(*inVertices)[(*inIndices)[t + 1]],
                                               &(*inVertices)[(*inIndices)[t + 2]]};
                    float d[3];
                    bool in[3];
                    int inside = 0;
                    for (int k = 0; k < 3; ++k) {
                        d[k] = n.Dot(corner[k]->position) + offset;
                        // A vertex exactly on the plane counts as inside.
                        in[k] = d[k] >= 0.0f;
                        inside += in[k] ? 1 : 0;
                    }
                    if (inside == 0) {
                        continue;
                    }
                    const auto base = static_cast<uint32_t>(outVertices.size());
                    uint32_t made = 0;
                    // Walks the edges in order, writing each inside corner and then the crossing
                    // point if the edge changes sides. One inside corner gives three vertices, two
                    // give four and three give three, still in the triangle's winding order.
                    // Vertices are written anew for each triangle, not shared with its neighbours.
                    for (int k = 0; k < 3; ++k) {
                        const int q = (k + 1) % 3;
                        if (in[k]) {
                            outVertices.push_back(*corner[k]);
                            ++made;
                        }
                        if (in[k] != in[q]) {
                            // The last argument is the fraction of the edge from corner k at which
                            // the distance reaches zero: distances of 0.3 and -0.1 give 0.75. One
                            // distance is negative and the other is not, so the divisor cannot be
                            // zero.
                            outVertices.push_back(
                                MeshSlicer::InterpolateVertex(*corner[k], *corner[q], d[k] / (d[k] - d[q])));
                            ++made;
                        }
                    }
                    // Four vertices become the triangles 0, 1, 2 and 0, 2, 3 counted from base;
                    // three become one.
                    for (uint32_t k = 1; k + 1 < made; ++k) {
                        outIndices.insert(outIndices.end(), {base, base + k, base + k + 1});
                    }
                }
                // With no triangles left, the remaining planes have nothing to cut.
                if (outIndices.empty()) {
                    break;
                }
                inVertices = &outVertices;
                inIndices = &outIndices;
                // The buffers just written are now the input, so the next clip must write to the
                // other set; otherwise its clear() would wipe what it is about to read.
                next ^= 1;
            }
            benchmark::DoNotOptimize(inVertices->data());
        }
    }
}
BENCHMARK(BM_SliceFloor_PlainClips)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

/// A sphere with a fracture configuration destroyed in one update: the cut and its "Fragment" entities.
void BM_DestroyIntoFragments(benchmark::State& state)
{
    const ECS::MeshComponent& sphere = SharedSphere();
    for (auto _ : state) {
        // Building the world and calling Destroy are left out of the time. The world and the
        // system go out of scope after ResumeTiming, so tearing them down is included.
        state.PauseTiming();
        ECS::World world;
        Simulation::DestructionSystem destruction;
        destruction.Initialize(&world);
        const ECS::Entity source = world.CreateEntity();
        world.AddComponent(source, ECS::TransformComponent{});
        world.AddComponent(source, sphere);
        world.AddComponent(source, ECS::MaterialComponent{});
        world.AddComponent(source, ECS::DestructibleComponent{});
        ECS::FractureConfigComponent config;
        config.fragmentCount = static_cast<int32_t>(state.range(0));
        config.impactBias = 0.0f;
        world.AddComponent(source, config);
        destruction.Destroy(source, {}, {0.0f, -1.0f, 0.0f}, 1.0f);
        state.ResumeTiming();
        destruction.Update(1.0f / 60.0f);
        benchmark::DoNotOptimize(world.GetEntitiesWith<ECS::MeshComponent>().size());
    }
}
BENCHMARK(BM_DestroyIntoFragments)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
