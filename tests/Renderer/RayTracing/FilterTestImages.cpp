/*
 * Provides the images that the filter tests fill and read back, together with the half-float
 * rounding needed to predict what a format will hold. Upload turns floats into the format's bytes,
 * copies them through a staging buffer and leaves the image in the general layout, which Read then
 * relies on. Stored applies the same rounding on the CPU alone, so a test can compare a result
 * with the values the image really held. The constructor already uploads zeros, so a valid image
 * can be bound without a separate layout change.
 */
#include "Renderer/RayTracing/FilterTestImages.h"

#include <cmath>
#include <cstring>

#include "Renderer/ComputeReadback.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::Testing {

namespace {

// Converts by moving bits rather than by a table or hardware. With nearest false the dropped bits
// are simply cut off, which rounds toward zero for both signs because the sign is kept apart.
uint16_t FloatToHalf(float f, bool nearest = true)
{
    uint32_t x = 0;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    // With the sign removed, only NaNs compare above the bit pattern of infinity. They become one
    // quiet NaN that keeps the sign but not the payload.
    if ((x & 0x7FFFFFFFu) > 0x7F800000u) {
        return static_cast<uint16_t>(sign | 0x7E00u);
    }
    // Moves the exponent from a bias of 127 to one of 15, so 1.0 goes from 127 to 15.
    const int32_t exponent = static_cast<int32_t>((x >> 23) & 0xFFu) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFFu;
    // Exponent 31 is reserved for infinity and NaN in a half; 65536 = 2^16 is the first power of
    // two to get there, as 16 + 15 = 31.
    if (exponent >= 31) {
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (exponent <= 0) {
        // Below 2^-25, half of the smallest subnormal 2^-24, nothing survives rounding. Float
        // zeros and subnormals leave here too, keeping their sign.
        if (exponent < -10) {
            return static_cast<uint16_t>(sign);
        }
        // A half subnormal has no implied leading one, so that bit is made explicit before the
        // shift. For 2^-15 the exponent is 0 and the shift 14: 0x800000 >> 14 = 0x200, which is
        // 512 x 2^-24.
        mantissa |= 0x800000u;
        const uint32_t shift = static_cast<uint32_t>(14 - exponent);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t middle = 1u << (shift - 1u);
        // A tie goes to the even neighbour. A carry out of 0x3FF gives 0x400, which is already the
        // correct pattern for the smallest normal half.
        if (nearest && (rest > middle || (rest == middle && (half & 1u) != 0))) {
            ++half;
        }
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    // The same tie rule for the 13 dropped bits. A carry may run into the exponent on purpose:
    // 65520 lies halfway above 0x7BFF and becomes 0x7C00, infinity.
    if (nearest && (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))) {
        ++half;
    }
    return static_cast<uint16_t>(sign | half);
}

bool IsHalf(VkFormat format)
{
    return format == VK_FORMAT_R16_SFLOAT || format == VK_FORMAT_R16G16_SFLOAT ||
           format == VK_FORMAT_R16G16B16A16_SFLOAT;
}

bool IsUnorm(VkFormat format) { return format == VK_FORMAT_R8_UNORM || format == VK_FORMAT_R8G8B8A8_UNORM; }

} // namespace

float RoundToHalf(float f) { return HalfToFloat(FloatToHalf(f)); }

float TruncateToHalf(float f) { return HalfToFloat(FloatToHalf(f, false)); }

FilterTestImage::FilterTestImage(Renderer::VulkanContext* context, VkFormat format, uint32_t width, uint32_t height)
    : m_Context(context), m_Format(format), m_Width(width), m_Height(height), m_Image(context)
{
    Renderer::ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // In the general layout from the start, as the traced outputs are.
    if (m_Image.Create(desc)) {
        Upload(std::vector<float>(size_t{width} * height * Channels(), 0.0f));
    }
}

uint32_t FilterTestImage::Channels() const
{
    switch (m_Format) {
    case VK_FORMAT_R16G16_SFLOAT: return 2;
    case VK_FORMAT_R16G16B16A16_SFLOAT:
    case VK_FORMAT_R8G8B8A8_UNORM: return 4;
    default: return 1;
    }
}

uint32_t FilterTestImage::TexelBytes() const
{
    if (IsHalf(m_Format)) {
        return 2 * Channels();
    }
    return IsUnorm(m_Format) ? Channels() : 4;
}

// Must stay in step with the conversions in Upload. For unorm, 0.5 gives 127.5, rounds to 128 and
// comes back as 128 / 255 = 0.50196; fmax turns a NaN into 0.
std::vector<float> FilterTestImage::Stored(const std::vector<float>& texels) const
{
    std::vector<float> out(texels.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        if (IsHalf(m_Format)) {
            out[i] = RoundToHalf(texels[i]);
        } else if (IsUnorm(m_Format)) {
            out[i] = std::round(std::fmin(std::fmax(texels[i], 0.0f), 1.0f) * 255.0f) / 255.0f;
        } else {
            out[i] = texels[i];
        }
    }
    return out;
}

// Rejects a wrong texel count before anything is recorded, since the copy below reads the staging
// buffer for the full extent.
bool FilterTestImage::Upload(const std::vector<float>& texels)
{
    const size_t count = size_t{m_Width} * m_Height * Channels();
    if (!IsValid() || texels.size() != count) {
        return false;
    }
    std::vector<uint8_t> bytes(size_t{m_Width} * m_Height * TexelBytes());
    for (size_t i = 0; i < count; ++i) {
        if (IsHalf(m_Format)) {
            const uint16_t half = FloatToHalf(texels[i]);
            std::memcpy(&bytes[i * 2], &half, 2);
        } else if (IsUnorm(m_Format)) {
            bytes[i] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(texels[i], 0.0f), 1.0f) * 255.0f));
        } else {
            std::memcpy(&bytes[i * 4], &texels[i], 4);
        }
    }
    Renderer::VulkanBuffer staging(m_Context);
    if (!staging.Create(bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true) ||
        !staging.UploadData(bytes.data(), bytes.size(), 0)) {
        return false;
    }
    Renderer::OneTimeCommands commands(m_Context);
    if (!commands.Begin("fill a filter test image")) {
        return false;
    }
    const VkCommandBuffer cmd = commands.GetCommandBuffer();
    // Starting from the undefined layout works for the first upload and for later ones alike. It
    // lets the old contents go, which costs nothing because the copy covers the whole image.
    Renderer::RecordImageBarrier(cmd, Image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                 VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {m_Width, m_Height, 1};
    vkCmdCopyBufferToImage(cmd, staging.GetBuffer(), Image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    Renderer::RecordImageBarrier(cmd, Image(), VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                 VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    // The wait also keeps the staging buffer alive until the copy is done, as it is destroyed on
    // return.
    return commands.SubmitAndWait();
}

std::vector<float> FilterTestImage::Read() const
{
    const std::vector<uint8_t> bytes =
        ReadComputeImage(m_Context, Image(), VK_IMAGE_LAYOUT_GENERAL, m_Width, m_Height, 1, TexelBytes());
    if (IsHalf(m_Format)) {
        return HalvesToFloats(bytes);
    }
    std::vector<float> out;
    if (IsUnorm(m_Format)) {
        for (const uint8_t byte : bytes) {
            out.push_back(static_cast<float>(byte) / 255.0f);
        }
        return out;
    }
    out.resize(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

} // namespace Orvek::Testing
