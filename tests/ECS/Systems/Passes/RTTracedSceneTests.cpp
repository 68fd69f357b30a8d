#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/RTTracedScene.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"

namespace {

using namespace Orvek;

constexpr uint64_t kMergedVertexAddress = 0x10000;
constexpr uint64_t kMergedIndexAddress = 0x80000;

/// A world of meshes with their GPU records in the merged buffers, one record per entity index.
struct TracedWorld {
    ECS::World world;
    std::vector<ECS::EntityGPUBuffers> records;

    /// A triangle mesh at the merged ranges (vertex offset, first index); valid as its record says.
    ECS::Entity Add(uint32_t vertexOffset, uint32_t firstIndex, bool recordValid = true)
    {
        const ECS::Entity entity = world.CreateEntity();
        ECS::MeshComponent mesh;
        mesh.vertices.resize(3);
        mesh.indices = {0, 1, 2};
        world.AddComponent(entity, mesh);
        const uint32_t index = ECS::EntityIndex(entity);
        if (records.size() <= index) {
            records.resize(index + 1);
        }
        records[index].valid = recordValid;
        records[index].mergedRange = {vertexOffset, 3, firstIndex, 3, true};
        return entity;
    }
};

/// Gathers world with the traced meshes and builds traced from the gather.
bool Build(ECS::RTTracedScene& traced, ECS::SceneGather& gather, const ECS::World& world,
           std::span<const ECS::EntityGPUBuffers> records, uint64_t mergedVertex, uint64_t mergedIndex)
{
    gather.Gather(world, false, std::nullopt, true);
    return traced.Build(gather, records, mergedVertex, mergedIndex, nullptr);
}

TEST(RTTracedScene, TracesTheVisibleMeshesWithGeometryAndTheirMaterials)
{
    TracedWorld scene;
    const ECS::Entity plain = scene.Add(0, 0);
    const ECS::Entity red = scene.Add(3, 3);
    ECS::MaterialComponent material;
    material.baseColor = {1.0f, 0.0f, 0.0f};
    scene.world.AddComponent(red, material);
    const ECS::Entity hidden = scene.Add(6, 6);
    ECS::TransformComponent away;
    away.visible = false;
    scene.world.AddComponent(hidden, away);
    scene.Add(9, 9, false); // its record holds nothing yet
    const ECS::Entity empty = scene.Add(12, 12);
    scene.world.GetComponent<ECS::MeshComponent>(empty)->indices.clear();

    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    ASSERT_EQ(traced.Instances().size(), 2u);
    const ECS::RTInstance& first = traced.Instances()[0];
    EXPECT_EQ(first.entity, plain);
    EXPECT_EQ(first.geometry.vertexAddress, kMergedVertexAddress);
    EXPECT_EQ(first.geometry.indexAddress, kMergedIndexAddress);
    EXPECT_EQ(first.geometry.indexCount, 3u);
    EXPECT_FLOAT_EQ(first.material.matBaseColor[1], 1.0f); // no material: white
    const ECS::RTInstance& second = traced.Instances()[1];
    EXPECT_EQ(second.entity, red);
    EXPECT_EQ(second.geometry.vertexAddress, kMergedVertexAddress + 3 * ECS::kRTVertexStride);
    EXPECT_EQ(second.geometry.indexAddress, kMergedIndexAddress + 3 * 4);
    EXPECT_FLOAT_EQ(second.material.matBaseColor[1], 0.0f);
    EXPECT_EQ(traced.MaterialEntries(), ECS::EntityIndex(red) + 1);

    // Without the merged buffers the same records hold no geometry.
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, 0, 0));
    EXPECT_TRUE(traced.Instances().empty());
    EXPECT_EQ(traced.MaterialEntries(), 0u);
}

TEST(RTTracedScene, WorldWithoutMeshesTracesNothingButLightsAreRead)
{
    ECS::World world;
    const ECS::Entity sun = world.CreateEntity();
    ECS::LightComponent light;
    light.type = 0;
    world.AddComponent(sun, light);
    ECS::SceneGather gather;
    ECS::RTTracedScene traced;
    EXPECT_FALSE(Build(traced, gather, world, {}, kMergedVertexAddress, kMergedIndexAddress));
    EXPECT_TRUE(traced.Instances().empty());

    TracedWorld scene;
    scene.Add(0, 0);
    const ECS::Entity lamp = scene.world.CreateEntity();
    light.type = 1;
    scene.world.AddComponent(lamp, light);
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    ASSERT_EQ(traced.Lights().size(), 1u);
    EXPECT_EQ(traced.LightCount(1), 1u);
    EXPECT_EQ(traced.TotalLightCount(), 1u);
}

TEST(RTTracedScene, MaterialsGoToTheEntityIndexAndSimplifiedOnesOnlyWithinTheirBuffer)
{
    TracedWorld scene;
    scene.Add(0, 0);
    const ECS::Entity last = scene.Add(3, 3);
    ECS::MaterialComponent glow;
    glow.emissiveColor = {0.0f, 1.0f, 0.0f};
    glow.emissiveStrength = 2.0f;
    scene.world.AddComponent(last, glow);
    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    const uint32_t index = ECS::EntityIndex(last);
    std::vector<Renderer::MaterialSSBO> records(index + 1);
    std::vector<Renderer::RTSimplifiedMaterial> simplified(index + 1);
    traced.WriteMaterials(records.data(), simplified.data(), index); // one entry short of the last
    EXPECT_FLOAT_EQ(records[index].matEmissiveStrength, 2.0f);
    EXPECT_FLOAT_EQ(simplified[index].emission[1], 0.0f) << "written past the simplified buffer";
    traced.WriteMaterials(records.data(), simplified.data(), index + 1);
    EXPECT_FLOAT_EQ(simplified[index].emission[1], 2.0f);
}

} // namespace
