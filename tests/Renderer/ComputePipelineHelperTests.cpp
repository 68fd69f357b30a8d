/*
 * Checks how a list of compute bindings becomes the size table for a Vulkan descriptor pool.
 * Bindings are counted by type, and the result follows a fixed type order whatever the list order
 * or binding numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Renderer/ComputePipelineHelper.h"

namespace {

using Orvek::Renderer::ComputeBinding;
using Orvek::Renderer::ComputeBindingKind;

// Types with no binding are left out, as Vulkan requires each pool size to have a count above 0.
// Three storage buffers therefore give one entry with count 3, and an empty list gives an empty
// table.
TEST(ComputePoolSizesTest, OneCountPerTypeInUseInTheFixedTypeOrder)
{
    struct Case {
        std::vector<ComputeBinding> bindings;
        std::vector<std::pair<VkDescriptorType, uint32_t>> sizes;
    };
    const Case cases[] = {
        // An image first in the list still comes after the buffers.
        {{{0, ComputeBindingKind::StorageImage},
          {1, ComputeBindingKind::StorageBuffer},
          {2, ComputeBindingKind::StorageBuffer},
          {3, ComputeBindingKind::StorageBuffer},
          {4, ComputeBindingKind::UniformBuffer}},
         {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3},
          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}}},
        {{{5, ComputeBindingKind::CombinedImageSampler},
          {1, ComputeBindingKind::Sampler},
          {0, ComputeBindingKind::SampledImage}},
         {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
          {VK_DESCRIPTOR_TYPE_SAMPLER, 1},
          {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<VkDescriptorPoolSize> sizes = Orvek::Renderer::ComputePoolSizes(c.bindings);
        // Must stop the test on a mismatch, as the loop indexes both lists by i.
        ASSERT_EQ(sizes.size(), c.sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(sizes[i].type, c.sizes[i].first) << i;
            EXPECT_EQ(sizes[i].descriptorCount, c.sizes[i].second) << i;
        }
    }
}

} // namespace
