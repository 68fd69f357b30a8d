#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Math/Vector3.h"

#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;
struct CubeFaces;

/// The sky's cube map (RGBA8, six layers) and its sampler. The faces come from SkyboxFaces or decoded files;
/// each new set of faces replaces the previous image, which the caller keeps out of frames in flight.
class Skybox {
public:
    Skybox() = default;
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    /// Stores the context (not owned) and creates the sampler; false (logged) without it.
    bool Initialize(VulkanContext* context);
    /// Waits for the device, then releases the cube map and the sampler.
    void Shutdown();

    /// Replaces the cube map with faces (square, six of faces.size x faces.size x 4 bytes); false (logged) when
    /// the image cannot be made or the faces are malformed, leaving no cube map. imageFailure, when given, is
    /// logged besides the image's own reason when the image cannot be made.
    bool SetFaces(const CubeFaces& faces, const char* imageFailure = nullptr);
    /// The three-colour gradient (ProceduralSkyFaces) as the cube map, logged; false (logged) without one.
    bool CreateProcedural(const Math::Vector3& top, const Math::Vector3& bottom, const Math::Vector3& horizon);
    /// A cube map of one colour, logged; false (logged) without one.
    bool CreateSolidColor(const Math::Vector3& colour);
    /// Drops the cube map (no sky is drawn).
    void DestroyCubemap();

    VkImageView GetCubemapView() const { return m_Image.GetView(); }
    uint32_t GetFaceSize() const { return m_FaceSize; }
    VkDescriptorImageInfo GetDescriptorInfo() const
    {
        return {m_Sampler.GetSampler(), m_Image.GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }

private:
    bool CreateCubemapImage(uint32_t size);
    bool UploadFaces(const CubeFaces& faces);

    VulkanContext* m_Context = nullptr;
    VulkanImage m_Image;
    VulkanSampler m_Sampler;
    uint32_t m_FaceSize = 0;
};

} // namespace Orvek::Renderer
