/*
 * Checks how a shadow caster's box is found in world space and how it is held against a light's
 * view. MeasureMeshExtent reduces the vertices to an extent, and CasterWorldBox joins that extent
 * with a world matrix and bones, returning false when the skinning data cannot vouch for a box.
 * BoxReachesLightView takes such a box and says whether it touches the map, with a small margin in
 * favour of touching.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Systems/Passes/CasterBounds.h"

namespace {

using namespace Orvek;
using ECS::MeshExtent;
using ECS::Vertex;

Vertex At(float x, float y, float z, Math::Vector4 weights = {}, uint32_t bone = 0)
{
    Vertex vertex;
    vertex.position = {x, y, z};
    vertex.boneWeights = weights;
    vertex.boneIndices[0] = bone;
    return vertex;
}

Math::Matrix4 Moved(float x, float y, float z) { return Math::Matrix4::Translation({x, y, z}); }

TEST(CasterBoundsTest, SkinningKeepsABoxOnlyForBlendsOfBonesThatExist)
{
    const std::vector<Vertex> blended = {At(-1, 0, 0, {1, 0, 0, 0}, 0), At(1, 2, 0, {0.5f, 0.5f, 0, 0}, 1)};
    const MeshExtent extent = ECS::MeasureMeshExtent(blended);
    EXPECT_TRUE(extent.skinHull);
    // The limit is one past the highest bone index in use: indices 0 and 1 give 2, which is why a
    // single uploaded bone is refused below.
    EXPECT_EQ(extent.boneLimit, 2u);

    const Math::Matrix4 bones[2] = {Math::Matrix4::Identity(), Moved(0, 10, 0)};
    Math::Vector3 lo, hi;
    ASSERT_TRUE(ECS::CasterWorldBox(extent, Moved(5, 0, 0), bones, 2, lo, hi));
    EXPECT_NEAR(lo.x, 4.0f, 2e-3f);
    EXPECT_NEAR(hi.x, 6.0f, 2e-3f);
    // The mesh reaches y = 2 and the second bone lifts by 10. The half-and-half vertex itself
    // lands at 7, so 12 shows that the whole box is carried by each bone rather than the blended
    // positions being measured.
    EXPECT_NEAR(hi.y, 12.0f, 1e-2f) << "the box moved by the second bone is inside";
    ASSERT_TRUE(ECS::CasterWorldBox(extent, Moved(5, 0, 0), nullptr, 0, lo, hi)) << "drawn unskinned";
    EXPECT_NEAR(hi.y, 2.0f, 1e-6f);

    struct Case {
        const char* what;
        std::vector<Vertex> vertices;
        size_t bones;
    } refused[] = {
        {"a bone past the uploaded ones", blended, 1},
        {"weights summing to 2", {At(0, 0, 0, {1, 1, 0, 0})}, 2},
        {"a negative weight", {At(0, 0, 0, {1.5f, -0.5f, 0, 0})}, 2},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(
            ECS::CasterWorldBox(ECS::MeasureMeshExtent(c.vertices), Math::Matrix4::Identity(), bones, c.bones, lo, hi))
            << c.what;
    }
    Math::Matrix4 broken = Moved(0, 0, 0);
    // Element (0, 3) is the x translation. The weights and indices are still valid here, so only
    // the matrix can cause the refusal.
    broken(0, 3) = std::numeric_limits<float>::quiet_NaN();
    const Math::Matrix4 brokenBones[2] = {broken, broken};
    EXPECT_FALSE(ECS::CasterWorldBox(extent, Math::Matrix4::Identity(), brokenBones, 2, lo, hi));
}

TEST(CasterBoundsTest, OnlyABoxWhollyBesideTheMapMissesIt)
{
    struct Case {
        Math::Vector3 lo, hi;
        bool reaches;
    } cases[] = {
        {{-0.5f, -0.5f, -5}, {0.5f, 0.5f, 5}, true}, // inside, whatever its depth
        {{0.5f, 0.5f, 0}, {3, 3, 1}, true},          // across the corner
        {{1.01f, -1, 0}, {2, 1, 1}, false},          // right of it
        {{-3, -1, 0}, {-1.01f, 1, 1}, false},        // left
        {{-1, 1.01f, 0}, {1, 2, 1}, false},          // above
        {{-1, -2, 0}, {1, -1.01f, 1}, false},        // below
        {{1.0005f, -1, 0}, {2, 1, 1}, true},         // within the rounding margin
    };
    // Under the identity matrix the map spans -1 to 1 in x and y, so an edge at 1.01 misses while
    // 1.0005 still counts.
    for (const Case& c : cases) {
        EXPECT_EQ(ECS::BoxReachesLightView(c.lo, c.hi, Math::Matrix4::Identity()), c.reaches)
            << c.lo.x << "," << c.lo.y << " .. " << c.hi.x << "," << c.hi.y;
    }
}

} // namespace
