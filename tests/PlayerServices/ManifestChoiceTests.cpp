#include <gtest/gtest.h>

#include "Build/BuildManifest.h"

namespace {

// Start-up and the level restart both choose the physics back-ends through these two normalisers.
TEST(ManifestChoiceTest, OutOfRangePhysicsChoicesFallBackIncludingNegatives)
{
    struct Case {
        int32_t backend, mode;
        int32_t expectedBackend, expectedMode;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {3, 2, 3, 2}, {4, 3, 0, 1}, {-1, -1, 0, 1}, {-2147483647 - 1, -5, 0, 1}, {2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        Orvek::Build::BuildManifest manifest;
        manifest.physicsBackend = c.backend;
        manifest.projectMode = c.mode;
        EXPECT_EQ(manifest.EffectivePhysicsBackend(), c.expectedBackend) << c.backend;
        EXPECT_EQ(manifest.EffectiveProjectMode(), c.expectedMode) << c.mode;
    }
}

} // namespace
