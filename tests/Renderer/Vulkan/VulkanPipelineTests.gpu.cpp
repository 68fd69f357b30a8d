/*
 * Builds graphics pipelines on a Vulkan device and checks what VulkanPipeline reports and does for
 * different configs. The fixture loads one vertex and one fragment shader, and ConfigFor ties a
 * config to the render pass of an OffscreenTarget. A test then changes the fields it is about and
 * calls Create or CreateWithLayout. Some tests read only the getters, one writes descriptors and
 * counts validation errors, and one draws and compares pixels. Targets are declared before the
 * pipelines that use their render pass, so C++ destroys them after those pipelines.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "OffscreenTarget.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;
using Orvek::Testing::OffscreenTarget;

namespace {

class VulkanPipelineTest : public Orvek::Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // With no context there is nothing to create modules on, so both shader pointers stay
        // null. TearDown still works then, because resetting a null unique_ptr does nothing.
        if (!Context()) {
            return;
        }
        m_Vertex = std::make_unique<VulkanShader>(Context());
        m_Fragment = std::make_unique<VulkanShader>(Context());
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests use both
        // shaders without checking them again.
        ASSERT_TRUE(m_Vertex->LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/solid_color.vert.spv"));
        ASSERT_TRUE(m_Fragment->LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/solid_color.frag.spv"));
    }
    void TearDown() override
    {
        // Vulkan wants a shader module destroyed before its device, so the shaders go before the
        // base class tears anything down.
        m_Vertex.reset();
        m_Fragment.reset();
        VulkanTest::TearDown();
    }

    // Sets only the render pass and leaves the other fields at their PipelineConfig defaults, so a
    // test spells out just what it changes. The config holds a bare handle, so the target must
    // still be alive when the pipeline is created.
    PipelineConfig ConfigFor(const OffscreenTarget& target) const
    {
        PipelineConfig config;
        config.renderPass = target.GetRenderPass();
        return config;
    }

    std::unique_ptr<VulkanShader> m_Vertex;
    std::unique_ptr<VulkanShader> m_Fragment;
};

TEST_F(VulkanPipelineTest, StandardPipelineOwnsItsSetLayout)
{
    OffscreenTarget target(Context(), {});
    ASSERT_TRUE(target.IsValid());
    VulkanPipeline pipeline(Context());
    // The capture has to exist before Create runs, since the success message is logged during that
    // call.
    LogCapture log;
    ASSERT_TRUE(pipeline.Create(ConfigFor(target), m_Vertex.get(), m_Fragment.get()));
    EXPECT_TRUE(log.Contains("Graphics pipeline created successfully"));
    EXPECT_NE(pipeline.GetPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(pipeline.GetLayout(), VK_NULL_HANDLE);
    EXPECT_NE(pipeline.GetDescriptorSetLayout(), VK_NULL_HANDLE);
    // The config names no set layouts, so Create makes one and the pipeline owns it. Compare the
    // configured pipeline further down, which is handed a layout and reports false here.
    EXPECT_TRUE(pipeline.OwnsDescriptorSetLayout());
    EXPECT_EQ(pipeline.GetRenderPass(), target.GetRenderPass());
    EXPECT_EQ(pipeline.GetSetLayoutCount(), 1u);
    EXPECT_EQ(pipeline.GetColorBlendAttachmentCount(), 1u);
    pipeline.Destroy();
    // The second call must find nothing left to release, because destroying a handle twice is
    // invalid in Vulkan.
    pipeline.Destroy();
    EXPECT_EQ(pipeline.GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(VulkanPipelineTest, AttachmentStatesFollowTheConfig)
{
    // targetColors shapes the render pass, while hasColor and count go into the pipeline config.
    // The two sides must agree in the end, because Vulkan wants one blend state for each colour
    // attachment of the subpass.
    struct Case {
        const char* what;
        uint32_t targetColors;
        bool hasColor;
        uint32_t count;
        bool withFragment;
        uint32_t expected;
    };
    // In the first row hasColor is false, so the count of 1 is ignored and 0 blend states result.
    // In the second the flag is true but the count is 0, which also gives 0. In the third the
    // count of 2 is taken as it is.
    const Case cases[] = {
        {"depth only, vertex only, count ignored", 0, false, 1, false, 0},
        {"no colour attachments by count", 0, true, 0, false, 0},
        {"two targets: second writes red and green", 2, true, 2, true, 2},
    };
    for (const Case& c : cases) {
        OffscreenTarget target(Context(), {16, 16, c.targetColors, true});
        ASSERT_TRUE(target.IsValid()) << c.what;
        PipelineConfig config = ConfigFor(target);
        config.hasColorAttachments = c.hasColor;
        config.colorAttachmentCount = c.count;
        VulkanPipeline pipeline(Context());
        // A null fragment shader is accepted here, which the rows without colour output rely on. A
        // null vertex shader is refused, as the last test shows.
        ASSERT_TRUE(pipeline.Create(config, m_Vertex.get(), c.withFragment ? m_Fragment.get() : nullptr)) << c.what;
        EXPECT_EQ(pipeline.GetColorBlendAttachmentCount(), c.expected) << c.what;
    }
    OffscreenTarget target(Context(), {});
    PipelineConfig tooMany = ConfigFor(target);
    // The loop above shows that 2 attachments are accepted. A count of 3 must make Create return
    // false.
    tooMany.colorAttachmentCount = 3;
    VulkanPipeline pipeline(Context());
    EXPECT_FALSE(pipeline.Create(tooMany, m_Vertex.get(), m_Fragment.get()));
}

TEST_F(VulkanPipelineTest, BorrowedLayoutOutlivesThePipelineAndBindlessAddsASet)
{
    OffscreenTarget target(Context(), {});
    // This pipeline owns the set layout that the other two borrow, so it has to live until the
    // last CreateWithLayout call has returned.
    VulkanPipeline owner(Context());
    ASSERT_TRUE(owner.Create(ConfigFor(target), m_Vertex.get(), m_Fragment.get()));

    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    // The test creates this layout itself and destroys it at the end. A pipeline that freed it as
    // well would cause a double destroy.
    VkDescriptorSetLayout bindless = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(Context()->device, &info, nullptr, &bindless), VK_SUCCESS);

    {
        // The inner scope ends the borrower's life here, so that its destructor has run before the
        // same two layouts are used again.
        VulkanPipeline borrower(Context());
        // This comes before creation because a Vulkan pipeline layout fixes its list of set
        // layouts when it is made.
        borrower.SetBindlessSetLayout(bindless);
        ASSERT_TRUE(borrower.CreateWithLayout(ConfigFor(target), m_Vertex.get(), m_Fragment.get(),
                                              owner.GetDescriptorSetLayout()));
        EXPECT_FALSE(borrower.OwnsDescriptorSetLayout());
        // One borrowed layout plus the bindless one makes 2, where a standard pipeline reports 1.
        EXPECT_EQ(borrower.GetSetLayoutCount(), 2u);
    }
    // Destroying the borrower left both layouts alone: they still build pipelines.
    VulkanPipeline again(Context());
    again.SetBindlessSetLayout(bindless);
    EXPECT_TRUE(
        again.CreateWithLayout(ConfigFor(target), m_Vertex.get(), m_Fragment.get(), owner.GetDescriptorSetLayout()));
    again.Destroy();
    vkDestroyDescriptorSetLayout(Context()->device, bindless, nullptr);
}

// The buffer bindings of the standard set 0 are the kinds a scene shader is written to: the validation layer
// refuses a write of another kind.
TEST_F(VulkanPipelineTest, StandardSetBuffersTakeTheKindsSceneShadersAreWrittenTo)
{
    OffscreenTarget target(Context(), {});
    VulkanPipeline pipeline(Context());
    ASSERT_TRUE(pipeline.Create(ConfigFor(target), m_Vertex.get(), m_Fragment.get()));
    VulkanBuffer buffer(Context());
    // One buffer backs all the rows below, so it needs both usages: Vulkan accepts a uniform
    // descriptor only on a buffer with uniform usage, and a storage descriptor only on one with
    // storage usage.
    ASSERT_TRUE(buffer.Create(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true));
    const VkDevice device = Context()->device;
    // Allocating a set takes descriptors for the whole layout, not just for the bindings written
    // later. The rows write 4 plain storage buffers, while the pool holds 8.
    const VkDescriptorPool pool = CreateDescriptorPool(device, 1,
                                                       {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
                                                        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                                        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 1}});
    ASSERT_NE(pool, VK_NULL_HANDLE);
    const VkDescriptorSet set = AllocateDescriptorSet(device, pool, pipeline.GetDescriptorSetLayout());
    ASSERT_NE(set, VK_NULL_HANDLE);
    struct Row {
        uint32_t binding;
        VkDescriptorType type;
        const char* what;
    };
    const Row rows[] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, "camera record"},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, "lighting record"},
        {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, "material records, one per draw's dynamic offset"},
        {7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, "the draw's bone matrices"},
        {12, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, "shadow data"},
        {13, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, "object records"},
        {20, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, "morph targets"},
    };
    for (const Row& row : rows) {
        // Offset 0 meets any alignment rule, and 256 bytes fit well inside the 4096 of the buffer.
        const VkDescriptorBufferInfo info{buffer.GetBuffer(), 0, 256};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = row.binding;
        write.descriptorCount = 1;
        write.descriptorType = row.type;
        write.pBufferInfo = &info;
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        // vkUpdateDescriptorSets returns nothing, so a wrong descriptor type shows only as a
        // validation error. Checking and accepting after each write lets the failure message name
        // the binding concerned.
        EXPECT_EQ(NewValidationErrors(), 0u) << "binding " << row.binding << ", " << row.what;
        AcceptValidationErrors();
    }
    // Destroying the pool also frees the set allocated from it.
    vkDestroyDescriptorPool(device, pool, nullptr);
}

// A pass's own pipeline: its vertex layout (position only), push-constant block, borrowed set layout and one
// blend state per target, each of which shows in the pixels or the layout.
TEST_F(VulkanPipelineTest, AConfiguredPipelineDrawsWithItsVertexLayoutPushConstantsAndWriteMasks)
{
    OffscreenTarget target(Context(), {8, 8, 2, false});
    ASSERT_TRUE(target.IsValid());
    // Declared before the pipeline, so the layout is released after the pipeline that borrows it.
    VulkanOwned<VkDescriptorSetLayout> setLayout(
        Context(), CreateSetLayout(Context()->device,
                                   {SetBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT)}));
    ASSERT_TRUE(setLayout);
    // 16 plus 4 floats make 80 bytes, within the 128 bytes of push constants that Vulkan
    // guarantees on every device.
    struct Constants {
        float transform[16];
        float color[4];
    };
    PipelineConfig config = ConfigFor(target);
    config.depthTestEnable = false;
    config.depthWriteEnable = false;
    // Without culling the winding order of the triangle does not matter.
    config.cullMode = VK_CULL_MODE_NONE;
    config.standardVertex = false;
    // One binding with a stride of 12 bytes, read at location 0 as three floats. This matches the
    // tightly packed triangle array below.
    config.vertexBindings = {{0, 3 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX}};
    config.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
    config.pushConstantRanges = {{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Constants)}};
    config.setLayouts = {setLayout.Get()};
    // Entries in colorBlends go by attachment order: the first target takes red and blue, the
    // second takes nothing. Vulkan allows states that differ between attachments only with the
    // independentBlend feature.
    ColorAttachmentBlend redAndBlue;
    redAndBlue.writeMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_B_BIT;
    ColorAttachmentBlend untouched;
    untouched.writeMask = 0;
    config.colorBlends = {redAndBlue, untouched};
    // A null message silences the success line that the first test expects from a default config.
    config.createdMessage = nullptr;
    LogCapture log;
    VulkanPipeline pipeline(Context());
    ASSERT_TRUE(pipeline.Create(config, m_Vertex.get(), m_Fragment.get()));
    EXPECT_FALSE(log.Contains("Graphics pipeline created successfully"));
    EXPECT_FALSE(pipeline.OwnsDescriptorSetLayout());
    EXPECT_EQ(pipeline.GetDescriptorSetLayout(), setLayout.Get());
    EXPECT_EQ(pipeline.GetSetLayoutCount(), 1u);
    EXPECT_EQ(pipeline.GetColorBlendAttachmentCount(), 2u);

    // The corners (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole clip square:
    // its long edge, x + y = 2, just touches the corner (1,1). The depth of 0.5 lies inside
    // Vulkan's range of 0 to 1.
    const float triangle[9] = {-1.0f, -1.0f, 0.5f, 3.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f};
    VulkanBuffer vertices(Context());
    ASSERT_TRUE(vertices.Create(sizeof(triangle), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true));
    vertices.UploadData(triangle, sizeof(triangle), 0);
    Constants constants{};
    for (int i = 0; i < 4; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this is the identity in row
        // or column order alike.
        constants.transform[i * 5] = 1.0f;
    }
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(constants.color, colour, sizeof(colour));
    ASSERT_TRUE(target.Draw([&](VkCommandBuffer commandBuffer) {
        pipeline.Bind(commandBuffer);
        const VkViewport viewport{0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {8, 8}};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        // The stage flags are taken from the config because Vulkan wants a push to name every
        // stage of the range it touches.
        vkCmdPushConstants(commandBuffer, pipeline.GetLayout(), config.pushConstantRanges[0].stageFlags, 0,
                           sizeof(constants), &constants);
        const VkBuffer buffer = vertices.GetBuffer();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
        vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    }));
    const std::vector<uint8_t> pixels = target.ReadColor();
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    // White passed through the red and blue mask gives 255, 0, 255, 0. The zeros are what the
    // target held before the draw, so a mask that was not applied would show as 255 there.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 255) << i;
        ASSERT_EQ(pixels[i + 1], 0) << "green is masked off, at " << i;
        ASSERT_EQ(pixels[i + 2], 255) << i;
        ASSERT_EQ(pixels[i + 3], 0) << "alpha is masked off, at " << i;
    }
}

TEST_F(VulkanPipelineTest, MissingShaderModulesAreRefused)
{
    OffscreenTarget target(Context(), {});
    // This shader exists but was never loaded, so it has no module. The second case passes no
    // shader object at all, and Create must return false for both.
    VulkanShader empty(Context());
    VulkanPipeline pipeline(Context());
    EXPECT_FALSE(pipeline.Create(ConfigFor(target), &empty, m_Fragment.get()));
    VulkanPipeline noVertex(Context());
    EXPECT_FALSE(noVertex.Create(ConfigFor(target), nullptr, m_Fragment.get()));
}

} // namespace
