/*
 * Runs the compositor's compute pass on a real device and compares the scene image with the blend
 * formula worked out on the CPU. The fixture builds the descriptor set by hand, with five storage
 * images holding one constant texel each, so the expected colour is the same across the image. A
 * test initialises a compositor with the fixture's layout, sets its strengths, and records and
 * submits through the Composite helper. The pass reads and writes the scene image in place, so the
 * scene has to be uploaded again before another comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Renderer/RayTracing/FilterTestImages.h"
#include "Renderer/RayTracing/RTCompositor.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;
using Renderer::RTCompositor;
using Testing::FilterTestImage;
using Testing::RoundToHalf;

constexpr uint32_t kCompositeW = 10;
constexpr uint32_t kCompositeH = 6;
constexpr uint32_t kCompositeTexels = kCompositeW * kCompositeH;

/// The composite's bindings of the shared set (1 and 5 to 8) with known values in each.
class RTCompositorTest : public Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so this check is
        // what stops the code below from using a context that was not made.
        if (HasFatalFailure()) {
            return;
        }
        const VkDevice device = Context()->device;
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        // The binding numbers are sparse and must match both the shader and the image table
        // further down. The pool below holds exactly these five storage images, for one set.
        for (const uint32_t binding : {1u, 5u, 6u, 7u, 8u}) {
            bindings.push_back(
                Renderer::SetBinding(binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT));
        }
        layout.Reset(Context(), Renderer::CreateSetLayout(device, bindings));
        pool.Reset(Context(), Renderer::CreateDescriptorPool(device, 1, {{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 5}}));
        ASSERT_TRUE(layout && pool);
        set = Renderer::AllocateDescriptorSet(device, pool.Get(), layout.Get());
        ASSERT_NE(set, VK_NULL_HANDLE);
        scene = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kCompositeW, kCompositeH);
        shadow = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kCompositeW, kCompositeH);
        reflection =
            std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kCompositeW, kCompositeH);
        ao = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kCompositeW, kCompositeH);
        gi = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kCompositeW, kCompositeH);
        const std::pair<uint32_t, FilterTestImage*> images[] = {
            {1, scene.get()}, {5, shadow.get()}, {6, reflection.get()}, {7, ao.get()}, {8, gi.get()}};
        for (const auto& [binding, image] : images) {
            // The info only has to live until vkUpdateDescriptorSets returns, so a loop local is
            // enough. The general layout named here is the one Upload leaves the images in.
            const VkDescriptorImageInfo info{VK_NULL_HANDLE, image->View(), VK_IMAGE_LAYOUT_GENERAL};
            VkWriteDescriptorSet write{};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.dstBinding = binding;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            write.pImageInfo = &info;
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }
        // The alpha of 9 in the reflection and GI images is a marker: if either were added to the
        // scene's alpha, the result would be far from 0.6.
        ASSERT_TRUE(scene->Upload(Repeat({0.8f, 0.4f, 0.2f, 0.6f})));
        ASSERT_TRUE(shadow->Upload(Repeat({0.5f})));
        ASSERT_TRUE(reflection->Upload(Repeat({0.2f, 0.4f, 0.6f, 9.0f})));
        ASSERT_TRUE(ao->Upload(Repeat({0.25f})));
        ASSERT_TRUE(gi->Upload(Repeat({0.1f, 0.1f, 0.3f, 9.0f})));
    }

    // Gives the flat width x height x channels array that Upload expects; the channel count is
    // simply the length of the given texel.
    static std::vector<float> Repeat(const std::vector<float>& texel)
    {
        std::vector<float> out;
        for (uint32_t i = 0; i < kCompositeTexels; ++i) {
            out.insert(out.end(), texel.begin(), texel.end());
        }
        return out;
    }

    // Submits and waits on every call, so the scene can be read or uploaded again as soon as this
    // returns.
    void Composite(RTCompositor& compositor, int32_t mask)
    {
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("composite"));
        compositor.Composite(commands.GetCommandBuffer(), set, kCompositeW, kCompositeH, mask);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    Renderer::VulkanOwned<VkDescriptorSetLayout> layout;
    Renderer::VulkanOwned<VkDescriptorPool> pool;
    // Belongs to the pool and goes with it, so it has no owner of its own.
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::unique_ptr<FilterTestImage> scene, shadow, reflection, ao, gi;
};

TEST_F(RTCompositorTest, KnownInputsGiveTheFormula)
{
    // Has to exist before Initialize, or the message counted below would already have gone by.
    Testing::LogCapture log;
    RTCompositor compositor(Context());
    ASSERT_TRUE(compositor.Initialize(layout.Get()));
    EXPECT_EQ(log.Count("RT Compositor initialized"), 1u);
    compositor.shadowStrength = 0.5f;
    compositor.aoStrength = 1.0f;
    compositor.reflectionStrength = 0.5f;
    compositor.giStrength = 2.0f;
    struct Case {
        int32_t mask;
        float rgb[3];
    };
    const float base[3] = {0.8f, 0.4f, 0.2f};
    const float shadowed = 1.0f + (0.5f - 1.0f) * 0.5f; // mix(1, 0.5, 0.5)
    const float occluded = 0.25f;                       // mix(1, 0.25, 1)
    // Shadow and AO multiply the scene, then reflections and GI are added with their strengths.
    // Red with all four is 0.8 x 0.75 x 0.25 + 0.2 x 0.5 + 0.1 x 2 = 0.45; with shadows alone it
    // is 0.8 x 0.75 = 0.6. The last mask sets only bits that must leave the colour as it was.
    const Case cases[] = {{RTCompositor::kShadows, {base[0] * shadowed, base[1] * shadowed, base[2] * shadowed}},
                          {RTCompositor::kShadows | RTCompositor::kAO | RTCompositor::kReflections | RTCompositor::kGI,
                           {base[0] * shadowed * occluded + 0.1f + 0.2f, base[1] * shadowed * occluded + 0.2f + 0.2f,
                            base[2] * shadowed * occluded + 0.3f + 0.6f}},
                          {RTCompositor::kTranslucency | RTCompositor::kCaustics, {base[0], base[1], base[2]}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The previous case has overwritten the scene; without this its result would be the next
        // case's input.
        ASSERT_TRUE(scene->Upload(Repeat({0.8f, 0.4f, 0.2f, 0.6f})));
        Composite(compositor, c.mask);
        const std::vector<float> seen = scene->Read();
        // A step of 7 over rows of 10 samples nine texels that lie in nine different columns and
        // touch all six rows, so a partly covered image shows up.
        for (uint32_t t = 0; t < kCompositeTexels; t += 7) {
            for (int k = 0; k < 3; ++k) {
                // Halves between 0.5 and 1 are about 0.0005 apart, so the tolerance allows around
                // four steps of shader rounding.
                ASSERT_NEAR(seen[t * 4 + k], RoundToHalf(c.rgb[k]), 2e-3f) << "texel " << t << " channel " << k;
            }
            ASSERT_NEAR(seen[t * 4 + 3], 0.6f, 1e-3f) << "alpha unchanged";
        }
    }
}

TEST_F(RTCompositorTest, AFailedStartKeepsNothingAndAnIdleCompositorRecordsNothing)
{
    RTCompositor idle(Context());
    Composite(idle, RTCompositor::kShadows);
    // Exact equality is right here: the value has only been through the upload's rounding, with no
    // shader arithmetic.
    EXPECT_EQ(scene->Read()[0], RoundToHalf(0.8f)) << "not initialised: nothing recorded";
    // A null layout must make Initialize return false and leave the object reporting itself as not
    // initialised.
    EXPECT_FALSE(idle.Initialize(VK_NULL_HANDLE));
    EXPECT_FALSE(idle.IsInitialized());
}

} // namespace
