/*
 * Checks that components behave as plain values: copies, moves and storage in a World must leave
 * each one self-contained. The animator is the delicate case, because its state machine points at
 * its own player and the player points at entries of its own clip table, so a memberwise copy
 * would leave pointers into the source. One helper builds a playing animator and another checks
 * those inner pointers after every transfer. The remaining tests pin default values, the
 * independence of mesh lists and the matching of tags.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/World.h"

namespace Orvek::ECS {
namespace {

/// An animator whose player plays "walk" and fades to "run".
AnimatorComponent PlayingAnimator()
{
    AnimatorComponent animator;
    for (const char* name : {"idle", "walk", "run"}) {
        Animation::AnimationClip clip;
        clip.name = name;
        animator.player.clips.emplace(name, clip);
    }
    // Only the names are set by hand. RelinkClips then turns them into pointers to entries of the
    // clip table, so it has to run after the table is filled and both names are chosen.
    animator.player.currentClipName = "walk";
    animator.player.fadeClipName = "run";
    animator.player.RelinkClips();
    animator.BindStateMachine();
    return animator;
}

// Compares addresses rather than contents, since a pointer into another animator's table would
// show an equal clip and go unnoticed. The ASSERT ends only this helper on failure; the calling
// test carries on.
void ExpectSelfContained(const AnimatorComponent& animator)
{
    EXPECT_EQ(animator.stateMachine.player, &animator.player);
    ASSERT_NE(animator.player.currentClip, nullptr);
    EXPECT_EQ(animator.player.currentClip, &animator.player.clips.at("walk"));
    EXPECT_EQ(animator.player.fadeClip, &animator.player.clips.at("run"));
}

TEST(AnimatorValueTest, EveryCopyAndMoveDrivesItsOwnPlayer)
{
    const AnimatorComponent source = PlayingAnimator();

    AnimatorComponent copied(source);
    ExpectSelfContained(copied);

    AnimatorComponent assigned;
    assigned = source;
    ExpectSelfContained(assigned);

    AnimatorComponent moved(std::move(copied));
    ExpectSelfContained(moved);
    EXPECT_EQ(copied.player.currentClip, nullptr) << "the source lets go of the moved table";

    AnimatorComponent moveAssigned;
    moveAssigned = std::move(assigned);
    ExpectSelfContained(moveAssigned);

    // Going through a reference makes this a self-assignment, which must not empty the clip table
    // before reading from it.
    AnimatorComponent& alias = moveAssigned;
    moveAssigned = alias;
    ExpectSelfContained(moveAssigned);

    // The source was copied twice and its copies were moved about, yet its own pointers must still
    // lead into its own table.
    ExpectSelfContained(source);
}

TEST(AnimatorValueTest, ClipReferencesWithoutAMatchingEntryBecomeNull)
{
    AnimatorComponent animator = PlayingAnimator();
    // Only the names change here; the animator's pointers still lead to "walk" and "run". A null
    // in the copy therefore shows that assignment looks clips up by name instead of carrying
    // pointers over.
    animator.player.currentClipName = "missing";
    animator.player.fadeClipName.clear();
    AnimatorComponent copy;
    copy = animator;
    EXPECT_EQ(copy.player.currentClip, nullptr);
    EXPECT_EQ(copy.player.fadeClip, nullptr);
}

TEST(AnimatorValueTest, StoredAnimatorsKeepTheirOwnPlayerThroughGrowthAndRemoval)
{
    World world;
    const AnimatorComponent plain; // null state-machine reference
    EXPECT_EQ(plain.stateMachine.player, nullptr);

    std::vector<Entity> entities;
    for (int i = 0; i < 33; ++i) {
        entities.push_back(world.CreateEntity());
        if (i == 0) {
            world.AddComponent(entities.back(), plain);
        } else {
            auto value = std::make_unique<AnimatorComponent>(PlayingAnimator());
            world.AddComponent(entities.back(), *value);
            value.reset(); // the stored copy must not lean on the caller's value
        }
    }
    // Taking one animator out may shift another within the storage, so the pointers are checked
    // only after this step.
    world.RemoveComponent<AnimatorComponent>(entities[5]);

    for (Entity entity : world.GetEntitiesWith<AnimatorComponent>()) {
        const AnimatorComponent* animator = world.GetComponent<AnimatorComponent>(entity);
        // This holds for the first entity too: its animator had a null player reference when
        // added, and the stored copy is bound to its own player.
        EXPECT_EQ(animator->stateMachine.player, &animator->player) << "entity " << entity;
        // The first animator has no clips, so the helper's check for a non-null current clip would
        // fail on it.
        if (entity != entities[0]) {
            ExpectSelfContained(*animator);
        }
    }
}

TEST(CoreComponentTest, DefaultsAreTheDocumentedOnes)
{
    const TransformComponent transform;
    EXPECT_EQ(transform.rotation.w, 1.0f);
    EXPECT_EQ(transform.scale, (Math::Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(transform.visible);
    EXPECT_FALSE(transform.teleported);
    EXPECT_TRUE(transform.matrixDirty);
    EXPECT_EQ(transform.worldMatrix.m[0], 1.0f);

    const MeshComponent mesh;
    // The minimum lies above the maximum on every axis, 1 against -1, so the default box contains
    // no point and cannot pass for real bounds.
    EXPECT_EQ(mesh.boundsMin, (Math::Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(mesh.boundsMax, (Math::Vector3{-1.0f, -1.0f, -1.0f}));
    EXPECT_TRUE(mesh.boundsDirty);

    const MaterialComponent material;
    EXPECT_TRUE(material.castShadows && material.receiveShadows && material.texturesDirty);
    EXPECT_FALSE(material.doubleSided);
    for (int32_t texture : {material.baseColorTexture, material.normalTexture, material.metallicRoughnessTexture,
                            material.emissiveTexture, material.heightTexture, material.matcapTexture}) {
        EXPECT_EQ(texture, -1);
    }
    EXPECT_EQ(material.vertexSnapResolution, 160);
    EXPECT_EQ(material.ditherGradientBands, 4);
    EXPECT_EQ(material.pomMaxSteps, 32);
    EXPECT_EQ(material.sssColor, (Math::Vector3{1.0f, 0.2f, 0.1f}));
    EXPECT_EQ(material.ditherTransBlendColor, (Math::Vector3{0.7f, 0.85f, 1.0f}));

    const Vertex vertex;
    EXPECT_EQ(vertex.color, (Math::Vector4{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(vertex.tangent, (Math::Vector4{0.0f, 0.0f, 0.0f, 1.0f}));
    // Pins the byte layout: adding, resizing or reordering members ahead of boneIndices would move
    // it away from byte 80.
    EXPECT_EQ(offsetof(Vertex, boneIndices), 80u);
}

TEST(CoreComponentTest, CopyingAMeshDuplicatesItsLists)
{
    MeshComponent source;
    source.vertices.resize(2);
    MeshComponent copy = source;
    copy.vertices[0].position.x = 5.0f;
    EXPECT_EQ(source.vertices[0].position.x, 0.0f);
}

TEST(CoreComponentTest, HasTagMatchesWholeCaseSensitiveTags)
{
    TagComponent tag;
    // With no tags stored, even the empty string finds nothing. Below it matches only because an
    // empty tag is in the list, so it gets no special treatment.
    EXPECT_FALSE(tag.HasTag(""));
    tag.tags = {"Enemy", "boss", "boss", ""};
    EXPECT_TRUE(tag.HasTag("boss"));
    EXPECT_TRUE(tag.HasTag(""));
    EXPECT_FALSE(tag.HasTag("enemy"));
    EXPECT_FALSE(tag.HasTag("bos"));
}

} // namespace
} // namespace Orvek::ECS
