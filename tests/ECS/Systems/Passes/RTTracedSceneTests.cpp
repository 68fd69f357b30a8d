/*
 * Checks how a traced scene turns gathered entities and their GPU records into instances, geometry
 * addresses, materials and lights, and what it keeps from one build to the next. The tests make
 * small worlds, gather them, build the scene and read the result; no GPU buffer is involved, as
 * addresses are just numbers to compare. The same gather and scene objects are often reused across
 * builds, since much of what is tested is when kept geometry, structures and material records are
 * renewed. A gather has to come before each build, as the build reads from it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/RTTracedScene.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"

namespace {

using namespace Orvek;

// The bases differ, so an address built on the wrong one shows up in the comparisons. Nothing is
// read at these addresses.
constexpr uint64_t kMergedVertexAddress = 0x10000;
constexpr uint64_t kMergedIndexAddress = 0x80000;
constexpr uint64_t kMovedVertexAddress = 0x40000;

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
        // Records are looked up by entity index, so the vector grows to cover it; a reused index
        // overwrites its old record. Growing can move the storage, which is why a span of the
        // records is made afresh for each build.
        if (records.size() <= index) {
            records.resize(index + 1);
        }
        records[index].valid = recordValid;
        // Both counts are 3, one triangle, so callers step their offsets by 3 to give each mesh a
        // range of its own.
        records[index].mergedRange = {vertexOffset, 3, firstIndex, 3, true};
        return entity;
    }
};

/// Gathers world with the traced meshes and builds traced from the gather; generation is the records' geometry
/// generation.
bool Build(ECS::RTTracedScene& traced, ECS::SceneGather& gather, const ECS::World& world,
           std::span<const ECS::EntityGPUBuffers> records, uint64_t mergedVertex, uint64_t mergedIndex,
           uint64_t generation = 1)
{
    // The gather is refilled on every call, so changes made to the world in between reach the
    // build. The null passed to Build below means that no SceneTransforms takes part; the matrix
    // test calls Build itself for that reason.
    gather.Gather(world, false, std::nullopt, true);
    return traced.Build(gather, records, mergedVertex, mergedIndex, generation, nullptr);
}

TEST(RTTracedScene, TracesTheVisibleMeshesWithGeometryAndTheirMaterials)
{
    TracedWorld scene;
    const ECS::Entity plain = scene.Add(0, 0);
    const ECS::Entity red = scene.Add(3, 3);
    ECS::MaterialComponent material;
    material.baseColor = {1.0f, 0.0f, 0.0f};
    scene.world.AddComponent(red, material);
    // From here on come three meshes that must be left out, each for one reason: a hidden
    // transform, an invalid record, and a mesh without indices.
    const ECS::Entity hidden = scene.Add(6, 6);
    ECS::TransformComponent away;
    away.visible = false;
    scene.world.AddComponent(hidden, away);
    scene.Add(9, 9, false); // its record holds nothing yet
    const ECS::Entity empty = scene.Add(12, 12);
    // The record still names a valid range of three indices, so it is the emptied mesh that keeps
    // this entity out.
    scene.world.GetComponent<ECS::MeshComponent>(empty)->indices.clear();

    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    ASSERT_EQ(traced.Instances().size(), 2u);
    const ECS::RTInstance& first = traced.Instances()[0];
    EXPECT_EQ(first.entity, plain);
    EXPECT_EQ(traced.TracedGeometry(plain).vertexAddress, kMergedVertexAddress);
    EXPECT_EQ(traced.TracedGeometry(plain).indexAddress, kMergedIndexAddress);
    EXPECT_EQ(traced.TracedGeometry(plain).indexCount, 3u);
    ASSERT_NE(traced.TracedMaterial(plain), nullptr);
    EXPECT_FLOAT_EQ(traced.TracedMaterial(plain)->matBaseColor[1], 1.0f); // no material: white
    const ECS::RTInstance& second = traced.Instances()[1];
    EXPECT_EQ(second.entity, red);
    // Red's range starts at vertex 3 and index 3. The vertex address moves by three strides and
    // the index address by 3 * 4 = 12 bytes, from 0x80000 to 0x8000C.
    EXPECT_EQ(traced.TracedGeometry(red).vertexAddress, kMergedVertexAddress + 3 * ECS::kRTVertexStride);
    EXPECT_EQ(traced.TracedGeometry(red).indexAddress, kMergedIndexAddress + 3 * 4);
    ASSERT_NE(traced.TracedMaterial(red), nullptr);
    EXPECT_FLOAT_EQ(traced.TracedMaterial(red)->matBaseColor[1], 0.0f);
    // Entries run up to the highest traced entity index. Red is the last one traced, so the
    // entities added after it do not lengthen the range.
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
    // Without a single mesh Build returns false, unlike the case where meshes exist but have no
    // geometry.
    EXPECT_FALSE(Build(traced, gather, world, {}, kMergedVertexAddress, kMergedIndexAddress));
    EXPECT_TRUE(traced.Instances().empty());

    TracedWorld scene;
    scene.Add(0, 0);
    const ECS::Entity lamp = scene.world.CreateEntity();
    light.type = 1;
    scene.world.AddComponent(lamp, light);
    // The scene object has already been built from the world with the sun. A count of one shows
    // that lights are replaced by a build and not added up.
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    ASSERT_EQ(traced.Lights().size(), 1u);
    // The argument is the light's type, here the lamp's 1.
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
    // Both arrays have room for the last entity. The limit passed below is one lower, so a write
    // past it would land in memory the test owns and can inspect.
    std::vector<Renderer::MaterialSSBO> records(index + 1);
    std::vector<Renderer::RTSimplifiedMaterial> simplified(index + 1);
    traced.WriteMaterials(records.data(), simplified.data(), index); // one entry short of the last
    // The limit applies to the simplified records alone; the full record is written all the same.
    EXPECT_FLOAT_EQ(records[index].matEmissiveStrength, 2.0f);
    EXPECT_FLOAT_EQ(simplified[index].emission[1], 0.0f) << "written past the simplified buffer";
    traced.WriteMaterials(records.data(), simplified.data(), index + 1);
    // The simplified record folds strength into colour: green 1.0 times strength 2.0 gives 2.0.
    EXPECT_FLOAT_EQ(simplified[index].emission[1], 2.0f);
}

TEST(RTTracedScene, EachEntityKeepsItsGeometryUntilTheRecordsMayHaveChanged)
{
    TracedWorld scene;
    const ECS::Entity first = scene.Add(0, 0);
    const uint32_t index = ECS::EntityIndex(first);
    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress, 1));
    EXPECT_EQ(traced.TracedGeometry(first).vertexAddress, kMergedVertexAddress);

    // The record names another range: not read while the store's generation stays, read once it moves on.
    scene.records[index].mergedRange.vertexOffset = 6;
    // The generation is still 1, so the old address, with offset 0, is expected even though the
    // record now says 6. Whoever changes a record has to move the generation on for the change to
    // be seen.
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress, 1));
    EXPECT_EQ(traced.TracedGeometry(first).vertexAddress, kMergedVertexAddress);
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress, 2));
    EXPECT_EQ(traced.TracedGeometry(first).vertexAddress, kMergedVertexAddress + 6 * ECS::kRTVertexStride);
    // The merged buffers moved: every range is read again under the same generation.
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMovedVertexAddress, kMergedIndexAddress, 2));
    // The offset stays 6 while the base goes from 0x10000 to 0x40000, so the address must be
    // derived again from the new base.
    EXPECT_EQ(traced.TracedGeometry(first).vertexAddress, kMovedVertexAddress + 6 * ECS::kRTVertexStride);

    // Another entity at the same index is read afresh, whatever the generation says.
    scene.world.DestroyEntity(first);
    // The update comes before the new entity is added so that the index is free again; the
    // assertion below makes sure it really was reused, as the case proves nothing otherwise.
    scene.world.Update(0.0f);
    const ECS::Entity second = scene.Add(9, 9);
    ASSERT_EQ(ECS::EntityIndex(second), index);
    // Generation and base addresses match the build before, so the changed entity is the one sign
    // that the kept geometry is stale.
    ASSERT_TRUE(Build(traced, gather, scene.world, scene.records, kMovedVertexAddress, kMergedIndexAddress, 2));
    ASSERT_EQ(traced.Instances().size(), 1u);
    EXPECT_EQ(traced.Instances()[0].entity, second);
    EXPECT_EQ(traced.TracedGeometry(second).vertexAddress, kMovedVertexAddress + 9 * ECS::kRTVertexStride);
}

TEST(RTTracedScene, AKeptStructureHoldsUntilItsGeometryChangesOrAllAreForgotten)
{
    TracedWorld scene;
    const ECS::Entity entity = scene.Add(0, 0);
    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    // Builds under the given generation and returns the structure of the only instance. If there
    // is not exactly one, it returns a value other than kRTNoStructure, so a missing instance
    // cannot pass for a missing structure.
    auto structure = [&](uint64_t generation) {
        EXPECT_TRUE(
            Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress, generation));
        return traced.Instances().size() == 1 ? traced.Instances()[0].structure : ECS::kRTNoStructure - 1;
    };
    EXPECT_EQ(structure(1), ECS::kRTNoStructure) << "none given yet";
    // The structure is set on the entity between builds and must appear on the instance that the
    // next build makes.
    traced.SetStructure(entity, 7);
    EXPECT_EQ(structure(1), 7u);
    // A new generation makes the record be read again, but the range found is the same, so the
    // structure still fits and is kept.
    EXPECT_EQ(structure(2), 7u) << "the generation moved on, the geometry did not";
    traced.ForgetStructures();
    EXPECT_EQ(structure(2), ECS::kRTNoStructure) << "forgotten";
    traced.SetStructure(entity, 8);
    // The index count drops from 3 to 2. Generation 3 is needed as well, or the changed record
    // would not be read.
    scene.records[ECS::EntityIndex(entity)].mergedRange.indexCount = 2;
    EXPECT_EQ(structure(3), ECS::kRTNoStructure) << "the geometry changed";
}

/// A material buffer of records and simplified records, every entry marked unwritten.
struct MaterialBuffer {
    std::vector<Renderer::MaterialSSBO> records;
    std::vector<Renderer::RTSimplifiedMaterial> simplified;
    uint64_t holds = 0; ///< the build whose records it holds

    // Both arrays have the same length, which MarkUnwritten relies on when it walks them with one
    // index.
    explicit MaterialBuffer(size_t entries) : records(entries), simplified(entries) { MarkUnwritten(); }
    // An opacity of -1 serves as the mark because the records written in these tests have none
    // below zero. The field holds is left alone, so the next Write still sends just what changed
    // since that build.
    void MarkUnwritten()
    {
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].matOpacity = -1.0f;
            simplified[i].opacity = -1.0f;
        }
    }
    void Write(const ECS::RTTracedScene& traced)
    {
        // The old serial goes in first, telling the scene which changes this buffer lacks, and is
        // replaced afterwards. Updating it before the call would hide those changes. A serial of
        // 0, as in a new buffer, gets everything written.
        traced.WriteMaterials(records.data(), simplified.data(), static_cast<uint32_t>(simplified.size()), holds);
        holds = traced.BuildSerial();
    }
    float Red(ECS::Entity entity) const { return records[ECS::EntityIndex(entity)].matBaseColor[0]; }
    float SimplifiedRed(ECS::Entity entity) const { return simplified[ECS::EntityIndex(entity)].albedo[0]; }
    bool Written(ECS::Entity entity) const { return records[ECS::EntityIndex(entity)].matOpacity >= 0.0f; }
};

TEST(RTTracedScene, EachBufferGetsEveryRecordChangedSinceItsLastWriteAndNoOther)
{
    TracedWorld scene;
    const ECS::Entity plain = scene.Add(0, 0);
    const ECS::Entity painted = scene.Add(3, 3);
    scene.world.AddComponent(painted, ECS::MaterialComponent{});
    const ECS::Entity last = scene.Add(6, 6);
    scene.world.AddComponent(last, ECS::MaterialComponent{});
    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    // Two frames in flight, each with its own buffer, written in turn.
    MaterialBuffer buffers[2] = {MaterialBuffer(8), MaterialBuffer(8)};
    int next = 0;
    // One call is one frame: it builds, writes the buffer whose turn it is and returns it. Calls
    // alternate between buffers 0 and 1, so a change needs two calls to reach both.
    auto frame = [&]() -> MaterialBuffer& {
        EXPECT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
        MaterialBuffer& buffer = buffers[next];
        next = 1 - next;
        buffer.Write(traced);
        return buffer;
    };
    EXPECT_TRUE(frame().Written(plain)) << "a new buffer is written whole";
    EXPECT_TRUE(frame().Written(last));
    buffers[0].MarkUnwritten();
    buffers[1].MarkUnwritten();
    // Two frames give each buffer one write with nothing changed, so the marks must survive.
    frame();
    frame();
    for (const MaterialBuffer& buffer : buffers) {
        EXPECT_FALSE(buffer.Written(plain) || buffer.Written(painted) || buffer.Written(last))
            << "an unchanged record is not written again";
    }

    // The colour is changed in place through the component pointer, and the next build has to
    // notice it by itself.
    scene.world.GetComponent<ECS::MaterialComponent>(painted)->baseColor = {0.25f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(frame().Red(painted), 0.25f);
    EXPECT_FLOAT_EQ(frame().Red(painted), 0.25f) << "the change reaches the other frame's buffer";
    EXPECT_FLOAT_EQ(buffers[0].SimplifiedRed(painted), 0.25f);
    EXPECT_FLOAT_EQ(buffers[1].SimplifiedRed(painted), 0.25f);
    // Plain still carries its mark, which shows that the painted entity's change did not cause a
    // whole write.
    EXPECT_FALSE(buffers[0].Written(plain) || buffers[1].Written(plain));

    // The last entity changes, is hidden while the other buffer is written, and comes back unchanged.
    scene.world.GetComponent<ECS::MaterialComponent>(last)->baseColor = {0.5f, 0.0f, 0.0f};
    // This frame writes buffer 0. Buffer 1 has its turn while the entity is hidden, so the new
    // colour is still owed to it when the entity returns.
    EXPECT_FLOAT_EQ(frame().Red(last), 0.5f);
    ECS::TransformComponent hidden;
    hidden.visible = false;
    scene.world.AddComponent(last, hidden);
    frame();
    scene.world.GetComponent<ECS::TransformComponent>(last)->visible = true;
    frame();
    EXPECT_FLOAT_EQ(frame().Red(last), 0.5f) << "the buffer written while it was hidden has it now";

    // A buffer last written longer ago than the changes are kept is written whole.
    buffers[0].MarkUnwritten();
    // These builds write no buffer. Buffer 0 was last written one frame before the latest one, so
    // it is now seven builds behind.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Build(traced, gather, scene.world, scene.records, kMergedVertexAddress, kMergedIndexAddress));
    }
    buffers[0].Write(traced);
    EXPECT_TRUE(buffers[0].Written(plain) && buffers[0].Written(painted) && buffers[0].Written(last));
}

TEST(RTTracedScene, ACleanMatrixIsReadAsItStandsAndADirtyOneIsMadeAgain)
{
    TracedWorld scene;
    const ECS::Entity entity = scene.Add(0, 0);
    ECS::TransformComponent transform;
    transform.position = {1.0f, 2.0f, 3.0f};
    scene.world.AddComponent(entity, transform);
    ECS::SceneTransforms transforms(&scene.world);
    ECS::RTTracedScene traced;
    ECS::SceneGather gather;
    // Returns the translation from the fourth column of the only instance's matrix. With no
    // instance it returns a zero vector, which fails the expectations below instead of reading
    // past the end.
    auto translation = [&]() {
        gather.Gather(scene.world, false, std::nullopt, true);
        EXPECT_TRUE(traced.Build(gather, scene.records, kMergedVertexAddress, kMergedIndexAddress, 1, &transforms));
        return traced.Instances().empty()
                   ? Math::Vector3{}
                   : Math::Vector3{traced.Instances()[0].matrix(0, 3), traced.Instances()[0].matrix(1, 3),
                                   traced.Instances()[0].matrix(2, 3)};
    };
    EXPECT_FLOAT_EQ(translation().y, 2.0f) << "a new transform's matrix is made";
    ECS::TransformComponent* held = scene.world.GetComponent<ECS::TransformComponent>(entity);
    // The matrix says 9 while the position still says 2, so the value read tells which of the two
    // was used.
    held->worldMatrix = Math::Matrix4::Translation({9.0f, 9.0f, 9.0f});
    held->matrixDirty = false;
    EXPECT_FLOAT_EQ(translation().y, 9.0f) << "a clean matrix is the one in the transform";
    // Now the position says 5 and the stored matrix 9. Setting the flag is what has the matrix
    // made again; moving the position alone would leave it marked clean.
    held->position = {4.0f, 5.0f, 6.0f};
    held->matrixDirty = true;
    EXPECT_FLOAT_EQ(translation().y, 5.0f) << "a moved transform's matrix is made again";
}

} // namespace
