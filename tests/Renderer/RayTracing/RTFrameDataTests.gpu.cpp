/*
 * Proves that the host's LightData record and the shader's uniform block agree on the place of
 * every member. The test fills the record with recognisable words, uploads it as a uniform buffer,
 * and runs a compute shader that writes what it sees into a storage buffer. The words read back
 * are then compared with those written. A member added or moved on one side alone shows up as a
 * mismatch at its byte offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;
using Renderer::LightData;

// Adds nothing to the base fixture; it gives the test its own suite name and the device context.
class LightDataBlockTest : public Testing::VulkanTest {};

TEST_F(LightDataBlockTest, TheShadersSeeEveryMemberTheHostWrote)
{
    Renderer::VulkanContext* context = Context();
    // Every word of the record distinct, so a member read from the wrong offset shows.
    LightData written;
    // The record is handled as an array of 32-bit words, so a size that is not a multiple of four
    // would leave a tail unchecked.
    static_assert(sizeof(LightData) % 4 == 0);
    constexpr size_t kWords = sizeof(LightData) / 4;
    uint32_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) {
        // Steps of one half are exact in a float, so no two words get the same pattern: word 0 is
        // 1.0, word 1 is 1.5 and word 5 is 3.5.
        const float value = 1.0f + static_cast<float>(i) * 0.5f;
        std::memcpy(&words[i], &value, 4);
    }
    std::memcpy(&written, words, sizeof(written));
    // The integer members get small values of their own, since float patterns would read as huge
    // numbers in them. The -7 also has its top bits set, so losing the sign would show.
    written.frameCount = 12345;
    written.enableNEE = 0;
    written.enableMIS = 1;
    written.rrMinBounce = -7;
    written.directionalLightCount = 3;
    written.pointLightCount = 40;
    written.spotLightCount = 500;
    written.maxBounces = 6;
    written.accumulatedSamples = 1023;
    // Takes the words back from the record, because the integer members set above have replaced
    // some float patterns. Without this the comparison would expect the old ones.
    std::memcpy(words, &written, sizeof(written));

    Renderer::VulkanBuffer block(context);
    // The buffer is created, and later bound, with the full block size, while only the record
    // itself is uploaded.
    ASSERT_TRUE(block.Create(Renderer::kLightDataBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true));
    ASSERT_TRUE(block.UploadData(&written, sizeof(written), 0));
    Renderer::VulkanBuffer copied(context);
    ASSERT_TRUE(copied.Create(sizeof(words), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true));

    Renderer::VulkanShader shader(context);
    // Loads compiled SPIR-V from the shader directory, so the test depends on that shader having
    // been built.
    ASSERT_TRUE(shader.LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/rt_light_data_copy.comp.spv"));
    const VkDevice device = context->device;
    Renderer::VulkanOwned<VkDescriptorSetLayout> layout(
        context,
        Renderer::CreateSetLayout(
            device, {Renderer::SetBinding(9, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT),
                     Renderer::SetBinding(13, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT)}));
    Renderer::VulkanOwned<VkPipelineLayout> pipelineLayout(context,
                                                           Renderer::CreatePipelineLayout(device, {layout.Get()}, {}));
    Renderer::VulkanOwned<VkPipeline> pipeline(
        context, Renderer::CreateComputePipeline(device, shader.GetModule(), pipelineLayout.Get()));
    Renderer::VulkanOwned<VkDescriptorPool> pool(
        context, Renderer::CreateDescriptorPool(
                     device, 1, {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}}));
    ASSERT_TRUE(pipeline && pool);
    const VkDescriptorSet set = Renderer::AllocateDescriptorSet(device, pool.Get(), layout.Get());
    ASSERT_NE(set, VK_NULL_HANDLE);
    // The order matters: entry 0 is the output at binding 9 and entry 1 the input at binding 13,
    // as the loop below assumes by index.
    const VkDescriptorBufferInfo infos[2] = {{copied.GetBuffer(), 0, VK_WHOLE_SIZE},
                                             {block.GetBuffer(), 0, Renderer::kLightDataBufferSize}};
    VkWriteDescriptorSet writes[2]{};
    for (int i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i == 0 ? 9 : 13;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

    Renderer::OneTimeCommands commands(context);
    ASSERT_TRUE(commands.Begin("copy the frame block out"));
    vkCmdBindPipeline(commands.GetCommandBuffer(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.Get());
    vkCmdBindDescriptorSets(commands.GetCommandBuffer(), VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout.Get(), 0, 1,
                            &set, 0, nullptr);
    // One workgroup is enough, as there is a single record to copy.
    vkCmdDispatch(commands.GetCommandBuffer(), 1, 1, 1);
    // The copy must have finished on the device before ReadData looks at the buffer.
    ASSERT_TRUE(commands.SubmitAndWait());

    uint32_t seen[kWords];
    ASSERT_TRUE(copied.ReadData(seen, sizeof(seen), 0));
    for (size_t i = 0; i < kWords; ++i) {
        // Compares bit patterns, not numbers, so integers and floats go through the same check.
        // The offset leads to the member: word 5 is byte 20.
        EXPECT_EQ(seen[i], words[i]) << "the member at byte " << i * 4;
    }
}

} // namespace
