/*
 * Drives a token bucket through an explicit clock, the last argument in seconds, to check its
 * refill rate, its cap and when reconfiguring fills it.
 */
#include "Core/TokenBucket.h"

#include <gtest/gtest.h>

using Orvek::TokenBucket;

TEST(TokenBucketTest, RefillsAtItsRateUpToItsCapacity)
{
    TokenBucket bucket;
    bucket.Configure(3.0f, 2.0f, 0.0f);
    EXPECT_TRUE(bucket.TryConsume(3.0f, 0.0f));
    EXPECT_FALSE(bucket.TryConsume(1.0f, 0.25f)) << "half a token back";
    // The refused call took nothing: 0.5 s at 2 tokens a second gives exactly 1.
    EXPECT_TRUE(bucket.TryConsume(1.0f, 0.5f));
    EXPECT_TRUE(bucket.TryConsume(3.0f, 100.0f)) << "never more than the capacity";
    EXPECT_FALSE(bucket.TryConsume(0.5f, 100.0f));
    bucket.Configure(3.0f, 2.0f, 100.0f);
    EXPECT_FALSE(bucket.TryConsume(0.5f, 100.0f)) << "the same settings do not refill it";
    bucket.Configure(4.0f, 2.0f, 100.0f);
    EXPECT_TRUE(bucket.TryConsume(4.0f, 100.0f)) << "new settings do";
}
