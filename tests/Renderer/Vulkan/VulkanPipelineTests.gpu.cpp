#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "OffscreenTarget.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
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
        if (!Context()) {
            return;
        }
        m_Vertex = std::make_unique<VulkanShader>(Context());
        m_Fragment = std::make_unique<VulkanShader>(Context());
        ASSERT_TRUE(m_Vertex->LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/solid_color.vert.spv"));
        ASSERT_TRUE(m_Fragment->LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/solid_color.frag.spv"));
    }
    void TearDown() override
    {
        m_Vertex.reset();
        m_Fragment.reset();
        VulkanTest::TearDown();
    }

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
    LogCapture log;
    ASSERT_TRUE(pipeline.Create(ConfigFor(target), m_Vertex.get(), m_Fragment.get()));
    EXPECT_TRUE(log.Contains("Graphics pipeline created successfully"));
    EXPECT_NE(pipeline.GetPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(pipeline.GetLayout(), VK_NULL_HANDLE);
    EXPECT_NE(pipeline.GetDescriptorSetLayout(), VK_NULL_HANDLE);
    EXPECT_TRUE(pipeline.OwnsDescriptorSetLayout());
    EXPECT_EQ(pipeline.GetRenderPass(), target.GetRenderPass());
    EXPECT_EQ(pipeline.GetSetLayoutCount(), 1u);
    EXPECT_EQ(pipeline.GetColorBlendAttachmentCount(), 1u);
    pipeline.Destroy();
    pipeline.Destroy();
    EXPECT_EQ(pipeline.GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(VulkanPipelineTest, AttachmentStatesFollowTheConfig)
{
    struct Case {
        const char* what;
        uint32_t targetColors;
        bool hasColor;
        uint32_t count;
        bool withFragment;
        uint32_t expected;
    };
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
        ASSERT_TRUE(pipeline.Create(config, m_Vertex.get(), c.withFragment ? m_Fragment.get() : nullptr)) << c.what;
        EXPECT_EQ(pipeline.GetColorBlendAttachmentCount(), c.expected) << c.what;
    }
    OffscreenTarget target(Context(), {});
    PipelineConfig tooMany = ConfigFor(target);
    tooMany.colorAttachmentCount = 3;
    VulkanPipeline pipeline(Context());
    EXPECT_FALSE(pipeline.Create(tooMany, m_Vertex.get(), m_Fragment.get()));
}

TEST_F(VulkanPipelineTest, BorrowedLayoutOutlivesThePipelineAndBindlessAddsASet)
{
    OffscreenTarget target(Context(), {});
    VulkanPipeline owner(Context());
    ASSERT_TRUE(owner.Create(ConfigFor(target), m_Vertex.get(), m_Fragment.get()));

    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    VkDescriptorSetLayout bindless = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(Context()->device, &info, nullptr, &bindless), VK_SUCCESS);

    {
        VulkanPipeline borrower(Context());
        borrower.SetBindlessSetLayout(bindless);
        ASSERT_TRUE(borrower.CreateWithLayout(ConfigFor(target), m_Vertex.get(), m_Fragment.get(),
                                              owner.GetDescriptorSetLayout()));
        EXPECT_FALSE(borrower.OwnsDescriptorSetLayout());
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

TEST_F(VulkanPipelineTest, MissingShaderModulesAreRefused)
{
    OffscreenTarget target(Context(), {});
    VulkanShader empty(Context());
    VulkanPipeline pipeline(Context());
    EXPECT_FALSE(pipeline.Create(ConfigFor(target), &empty, m_Fragment.get()));
    VulkanPipeline noVertex(Context());
    EXPECT_FALSE(noVertex.Create(ConfigFor(target), nullptr, m_Fragment.get()));
}

} // namespace
