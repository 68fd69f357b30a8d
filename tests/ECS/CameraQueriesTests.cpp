/*
 * Checks how active cameras are picked from a World: the single best one, and the full list by
 * falling priority. Each case fills a fresh world with cameras in order, then runs both queries on
 * it, so the two must agree on the winner. Inactive cameras count for neither, and equal
 * priorities keep storage order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ECS/CameraQueries.h"
#include "ECS/Components/ComponentList.h"
#include "ECS/World.h"

namespace Orvek::ECS {
namespace {

struct CameraSetup {
    int32_t priority;
    bool active;
};

struct CameraCase {
    const char* name;
    std::vector<CameraSetup> cameras; ///< entities 1, 2, ... in storage order
    Entity expectedMain;
    std::vector<Entity> expectedByPriority;
};

class CameraQueriesTest : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraQueriesTest, PicksByPriorityAndKeepsStorageOrderOnTies)
{
    const CameraCase& testCase = GetParam();
    World world;
    for (const CameraSetup& setup : testCase.cameras) {
        CameraComponent camera;
        camera.priority = setup.priority;
        camera.isActive = setup.active;
        world.AddComponent(world.CreateEntity(), camera);
    }
    EXPECT_EQ(FindActiveCameraEntity(world), testCase.expectedMain);
    EXPECT_EQ(CollectActiveCamerasByPriority(world), testCase.expectedByPriority);
}

std::vector<CameraSetup> ManyEqualCameras()
{
    std::vector<CameraSetup> cameras(40, CameraSetup{3, true});
    cameras[20].priority = 8;
    return cameras;
}

std::vector<Entity> ManyEqualExpected()
{
    // Braces with one number make a list holding entity 21, not a list of 21 elements. Entity 21
    // is cameras[20], since ids start at 1 here.
    std::vector<Entity> order{21};
    for (Entity entity = 1; entity <= 40; ++entity) {
        if (entity != 21) {
            order.push_back(entity);
        }
    }
    return order;
}

// In TieFirstWins priority 9 is inactive, so entity 1 wins and 3 follows. Forty cameras matter
// because many library sorts handle short ranges by insertion, which keeps ties in order even
// where the sort as a whole does not promise it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraQueriesTest,
    ::testing::Values(CameraCase{"NoCamera", {}, 0, {}}, CameraCase{"NoneActive", {{1, false}, {2, false}}, 0, {}},
                      CameraCase{"TieFirstWins", {{5, true}, {9, false}, {5, true}}, 1, {1, 3}},
                      CameraCase{"HighestFirst", {{1, true}, {7, true}, {-3, true}, {7, true}}, 2, {2, 4, 1, 3}},
                      CameraCase{"LowestPossiblePriority", {{std::numeric_limits<int32_t>::min(), true}}, 1, {1}},
                      CameraCase{"TiesBeyondThirtyTwo", ManyEqualCameras(), 21, ManyEqualExpected()}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Orvek::ECS
