/*
 * Checks how long DestroyedIds remembers an id, how many it holds and that Clear forgets them,
 * with the time passed in.
 */
#include <gtest/gtest.h>

#include "Networking/DestroyedIds.h"

namespace Orvek::Networking {
namespace {

TEST(DestroyedIdsTest, RemembersAnIdForTenSecondsAndAtMostTheNewest4096)
{
    DestroyedIds ids;
    ids.Add(5, 1.0f);
    ids.Add(5, 8.0f); // told twice: remembered from the first
    EXPECT_TRUE(ids.Contains(5, 11.0f));
    // Ten seconds from the first Add end at 11.0; counted from the second they would end at 18.0.
    EXPECT_FALSE(ids.Contains(5, 11.5f));
    EXPECT_FALSE(ids.Contains(6, 11.5f));

    for (uint32_t id = 1; id <= DestroyedIds::kMaxIds + 1; ++id) {
        ids.Add(id, 20.0f);
    }
    EXPECT_FALSE(ids.Contains(1, 20.0f)) << "the oldest went first";
    EXPECT_TRUE(ids.Contains(2, 20.0f));
    EXPECT_TRUE(ids.Contains(DestroyedIds::kMaxIds + 1, 20.0f));
    ids.Clear();
    EXPECT_FALSE(ids.Contains(2, 20.0f));
}

} // namespace
} // namespace Orvek::Networking
