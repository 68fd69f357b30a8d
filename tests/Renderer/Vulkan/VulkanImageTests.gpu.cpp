/*
 * Checks that VulkanImage builds the right views for each image shape, refuses impossible
 * descriptions before calling Vulkan, and names the step that failed. The tests are tables of
 * ImageDesc values made by Shape, each run against a fresh image, with the row's text attached to
 * the failure messages. The last test covers lifetime across images, samplers and VulkanOwned
 * handles: moves must empty their source, and ReleaseAfterIdle must wait for the device at most
 * once. It counts waits through the context's wait callback.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanSampler.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;

namespace {

class VulkanImageTest : public Orvek::Testing::VulkanTest {};

// Sets width and height from one size, so the result is square; a test that needs another shape
// changes the fields afterwards. Depth, layers and levels are neighbouring integers in that order
// and easy to swap in a call.
ImageDesc Shape(ImageShape shape, VkFormat format, uint32_t size, uint32_t depth, uint32_t layers, uint32_t levels,
                VkImageUsageFlags usage, bool arrayView, bool layerViews)
{
    ImageDesc desc;
    desc.shape = shape;
    desc.format = format;
    desc.width = size;
    desc.height = size;
    desc.depth = depth;
    desc.layers = layers;
    desc.levels = levels;
    desc.usage = usage;
    desc.arrayView = arrayView;
    desc.layerViews = layerViews;
    return desc;
}

constexpr VkFormat kColour = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kDepth = VK_FORMAT_D32_SFLOAT;
// Transfer destination is included because a sampled texture normally gets its texels by a copy.
constexpr VkImageUsageFlags kSampled = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
constexpr VkImageUsageFlags kDepthTarget = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
constexpr VkImageUsageFlags kStorage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

// Every shape the renderer's passes use; the validation layer checks each image and view against its
// description, and the fixture fails the test on any error.
TEST_F(VulkanImageTest, EveryShapeMakesItsImageMemoryAndViews)
{
    // layerViews is the number of single-layer views expected, 0 when the description asks for
    // none. needsCubeArray marks rows that depend on an optional device feature.
    struct Case {
        const char* what;
        ImageDesc desc;
        uint32_t layerViews;
        bool needsCubeArray;
    };
    // The first row uses the full mip chain of a 16 texel image: 16, 8, 4, 2, 1 makes 5 levels.
    // The cube array has 12 layers, two cubes of six faces, and expects one layer view for each
    // face.
    const Case cases[] = {
        {"2D colour with mip levels", Shape(ImageShape::Flat, kColour, 16, 1, 1, 5, kSampled, false, false), 0, false},
        {"2D storage", Shape(ImageShape::Flat, kColour, 8, 1, 1, 1, kStorage, false, false), 0, false},
        {"one depth layer as an array", Shape(ImageShape::Flat, kDepth, 8, 1, 1, 1, kDepthTarget, true, true), 1,
         false},
        {"depth layers", Shape(ImageShape::Flat, kDepth, 8, 1, 3, 1, kDepthTarget, false, true), 3, false},
        {"cube", Shape(ImageShape::Cube, kColour, 8, 1, 6, 1, kSampled, false, false), 0, false},
        {"cube array of depth", Shape(ImageShape::Cube, kDepth, 8, 1, 12, 1, kDepthTarget, true, true), 12, true},
        {"3D storage volume", Shape(ImageShape::Volume, kColour, 8, 4, 1, 1, kStorage, false, false), 0, false},
    };
    for (const Case& c : cases) {
        // Passes over this row alone; skipping the whole test would lose the shapes after it.
        if (c.needsCubeArray && !Context()->supportsImageCubeArray) {
            continue;
        }
        VulkanImage image(Context());
        ASSERT_TRUE(image.Create(c.desc)) << c.what;
        EXPECT_EQ(image.GetFailedStep(), ImageCreateStep::None) << c.what;
        EXPECT_NE(image.GetImage(), VK_NULL_HANDLE) << c.what;
        EXPECT_NE(image.GetMemory(), VK_NULL_HANDLE) << c.what;
        EXPECT_NE(image.GetView(), VK_NULL_HANDLE) << c.what;
        EXPECT_EQ(image.GetLayerCount(), c.desc.layers) << c.what;
        EXPECT_EQ(image.GetMipLevels(), c.desc.levels) << c.what;
        // An assertion, so the loop below does not ask for views that were not made.
        ASSERT_EQ(image.GetLayerViewCount(), c.layerViews) << c.what;
        for (uint32_t layer = 0; layer < c.layerViews; ++layer) {
            EXPECT_NE(image.GetLayerView(layer), VK_NULL_HANDLE) << c.what << " layer " << layer;
        }
        // The index one past the last view must give a null handle.
        EXPECT_EQ(image.GetLayerView(c.layerViews), VK_NULL_HANDLE) << c.what;
        // A second description replaces the first image.
        ASSERT_TRUE(image.Create(Shape(ImageShape::Flat, kColour, 4, 1, 1, 1, kSampled, false, false))) << c.what;
        // The new description asks for no layer views, so those of the previous image, up to 12,
        // must be gone.
        EXPECT_EQ(image.GetLayerViewCount(), 0u) << c.what;
        // The second call finds nothing left to destroy and must be harmless.
        image.Destroy();
        image.Destroy();
        EXPECT_EQ(image.GetImage(), VK_NULL_HANDLE) << c.what;
        EXPECT_EQ(image.GetView(), VK_NULL_HANDLE) << c.what;
    }
}

// Descriptions Vulkan would reject as invalid usage (which drivers may crash on) never reach it.
TEST_F(VulkanImageTest, DescriptionsTheDeviceCannotTakeAreRefusedBeforeVulkan)
{
    struct Case {
        const char* what;
        ImageDesc desc;
    };
    ImageDesc nonSquareCube = Shape(ImageShape::Cube, kColour, 8, 1, 6, 1, kSampled, false, false);
    // Shape makes square images only, so the height is changed afterwards to give an 8 x 4 cube.
    nonSquareCube.height = 4;
    // Each row breaks one rule and is otherwise valid, so a refusal can be traced to that rule.
    // Cube layers, for instance, come in sixes, and a 3D image has a single array layer.
    const Case cases[] = {
        {"no width", Shape(ImageShape::Flat, kColour, 0, 1, 1, 1, kSampled, false, false)},
        {"no levels", Shape(ImageShape::Flat, kColour, 8, 1, 1, 0, kSampled, false, false)},
        {"no layers", Shape(ImageShape::Flat, kColour, 8, 1, 0, 1, kSampled, false, false)},
        {"a cube of five faces", Shape(ImageShape::Cube, kColour, 8, 1, 5, 1, kSampled, false, false)},
        {"a cube that is not square", nonSquareCube},
        {"a 2D image with depth", Shape(ImageShape::Flat, kColour, 8, 2, 1, 1, kSampled, false, false)},
        {"a volume of layers", Shape(ImageShape::Volume, kColour, 8, 2, 2, 1, kStorage, false, false)},
        {"a volume with layer views", Shape(ImageShape::Volume, kColour, 8, 2, 1, 1, kStorage, false, true)},
    };
    for (const Case& c : cases) {
        VulkanImage image(Context());
        EXPECT_FALSE(image.Create(c.desc)) << c.what;
        // The Description step shows that the refusal came from the check of the description and
        // not from a Vulkan call.
        EXPECT_EQ(image.GetFailedStep(), ImageCreateStep::Description) << c.what;
        EXPECT_EQ(image.GetImage(), VK_NULL_HANDLE) << c.what;
    }
    // Here the description is valid and the context is absent, which is reported as the same step.
    VulkanImage noContext;
    EXPECT_FALSE(noContext.Create(Shape(ImageShape::Flat, kColour, 8, 1, 1, 1, kSampled, false, false)));
    EXPECT_EQ(noContext.GetFailedStep(), ImageCreateStep::Description);
}

// A failed step says why in the log. Of the steps that carry a Vulkan result (the image, its memory, its view),
// the software device refuses none; an image past its largest resource fails when its memory is bound.
TEST_F(VulkanImageTest, AFailedStepSaysWhyInTheLog)
{
    // step and line are the failure expected and the log text that goes with it.
    struct Case {
        const char* what;
        ImageDesc desc;
        ImageCreateStep step;
        const char* line;
    };
    // The first row logs 0x0x1 because Shape uses its size for both width and height. The second
    // needs 16384 * 16384 texels of 16 bytes, which is 2^32 bytes or 4 GiB.
    const Case cases[] = {
        {"no width", Shape(ImageShape::Flat, kColour, 0, 1, 1, 1, kSampled, false, false), ImageCreateStep::Description,
         "VulkanImage: Refused image description 0x0x1 (1 layers, 1 levels)"},
        {"4 GiB of texels",
         Shape(ImageShape::Flat, VK_FORMAT_R32G32B32A32_SFLOAT, 16384, 1, 1, 1, kSampled, false, false),
         ImageCreateStep::Binding, "Failed to bind image memory"},
    };
    for (const Case& c : cases) {
        VulkanImage image(Context());
        Orvek::Testing::LogCapture log;
        if (image.Create(c.desc)) {
            EXPECT_NE(c.step, ImageCreateStep::Description) << c.what; // a larger device may take the image
            continue;
        }
        // However far creation got, the log must hold exactly one error, with no follow-up errors
        // from later steps.
        EXPECT_EQ(log.Count("[ERROR]"), 1u) << c.what;
        // A device may refuse the large image at another step, such as the allocation, so the
        // exact line is expected only when the step matches.
        if (image.GetFailedStep() == c.step) {
            EXPECT_EQ(log.Count(c.line), 1u) << c.what;
        }
    }
}

TEST_F(VulkanImageTest, DepthFormatsGetADepthViewAndOthersAColourOne)
{
    EXPECT_EQ(VulkanImage::AspectOf(VK_FORMAT_D32_SFLOAT), VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT});
    // The format also has stencil, but the view takes depth alone, since a view used for sampling
    // may name only one of the two aspects.
    EXPECT_EQ(VulkanImage::AspectOf(VK_FORMAT_D24_UNORM_S8_UINT), VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT});
    EXPECT_EQ(VulkanImage::AspectOf(VK_FORMAT_R16G16B16A16_SFLOAT), VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT});
}

// An owner destroys its object exactly once (a second destroy would be reported by the validation layer), and
// ReleaseAfterIdle waits for the device once, and only when something is left to destroy.
TEST_F(VulkanImageTest, OwnersDestroyOnceAfterOneWaitForTheDevice)
{
    VulkanContext* context = Context();
    int waits = 0;
    // Takes the place of the real device wait, so each wait the context is asked for adds one.
    context->SetDeviceWaitIdleCallback([&waits] { ++waits; });
    {
        // A layout with no bindings is valid in Vulkan and makes a cheap object to own.
        VulkanOwned<VkDescriptorSetLayout> first(context, CreateSetLayout(context->device, {}));
        ASSERT_TRUE(first);
        VulkanOwned<VkDescriptorSetLayout> second(std::move(first));
        // The moved-from owner must be empty, or both would destroy the same layout.
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        // Moves the layout back, leaving second empty, so the release below is given a mix of full
        // and empty owners.
        first = std::move(second);
        EXPECT_TRUE(first);
        std::vector<VulkanOwned<VkDescriptorSetLayout>> many;
        many.emplace_back(context, CreateSetLayout(context->device, {}));
        VulkanImage image(context);
        ASSERT_TRUE(image.Create(Shape(ImageShape::Flat, kColour, 4, 1, 1, 1, kSampled, false, false)));
        VulkanSampler sampler(context);
        ASSERT_TRUE(sampler.Create(SamplerDesc{}));

        ReleaseAfterIdle(context, first, second, many, image, sampler);
        // Four owners still hold something, yet they share a single wait.
        EXPECT_EQ(waits, 1);
        EXPECT_FALSE(first);
        // The vector itself is cleared, not just the owners in it.
        EXPECT_TRUE(many.empty());
        EXPECT_EQ(image.GetImage(), VK_NULL_HANDLE);
        EXPECT_EQ(sampler.GetSampler(), VK_NULL_HANDLE);

        ReleaseAfterIdle(context, first, second, many, image, sampler);
        EXPECT_EQ(waits, 1) << "nothing left: no wait";

        // The last one goes with its owner.
        second.Reset(context, CreateSetLayout(context->device, {}));
        ASSERT_TRUE(second);
    }
    // The callback refers to the local counter, so it is removed before that goes out of scope.
    context->SetDeviceWaitIdleCallback({});
    // The layout given to second was destroyed at the end of the block without a wait, so the
    // count is still 1.
    EXPECT_EQ(waits, 1);
}

} // namespace
