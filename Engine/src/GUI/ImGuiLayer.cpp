/*
 * Owns the Dear ImGui context and ties it to the window and the Vulkan renderer. Initialize builds
 * the descriptor pool, context, fonts, platform side and Vulkan back-end in that order, and
 * Shutdown takes them down after the device is idle. Each frame, BeginFrame opens a GUI frame and
 * EndFrame records it into the caller's command buffer with the layer's own pipeline. When the
 * renderer replaces its pass, only the Vulkan half is rebuilt; m_BackendReady tracks that half
 * separately from m_Initialized, so the GUI can run without drawing.
 */
#include "GUI/ImGuiLayer.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_vulkan.h>

#include <vector>

#include "GUI/GuiPassPipeline.h"
#include "GUI/GuiPlatformFrame.h"
#include "GUI/GuiTextureCache.h"
#include "GUI/GuiTheme.h"
#include "Logging/Logger.h"
#include "Platform/Window.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::GUI {

namespace {

void LogVulkanResult(VkResult result)
{
    // Negative results are errors; positive ones, such as a suboptimal swapchain, are only status
    // and are not logged.
    if (result < 0) {
        ORVEK_LOG_ERROR(EDITOR, "ImGuiLayer: Vulkan call of the GUI back-end failed (%d)", static_cast<int>(result));
    }
}

/// A TrueType font by path; null when it does not load (the library's own error path is switched off, so
/// the caller's fall-back happens instead).
ImFont* LoadFontFile(const std::string& path, float size)
{
    ImFontConfig config;
    config.Flags |= ImFontFlags_NoLoadError;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size, &config);
}

} // namespace

ImGuiLayer::ImGuiLayer() = default;

ImGuiLayer::~ImGuiLayer() { Shutdown(); }

bool ImGuiLayer::Initialize(Window* window, Renderer::VulkanRenderer* renderer, const GuiFontConfig& fonts)
{
    // A second call succeeds without looking at its arguments; a new window, renderer or font set
    // needs Shutdown first.
    if (m_Initialized) {
        return true;
    }
    // A window without its GLFW handle counts as none: the platform back-end needs one.
    if (window == nullptr || window->GetNativeWindow() == nullptr || renderer == nullptr) {
        ORVEK_LOG_ERROR(EDITOR, "ImGuiLayer::Initialize called with null window or renderer");
        return false;
    }
    m_Window = window;
    m_Renderer = renderer;
    // The pool comes before the context, so a failure here has only the two pointers to undo.
    if (!CreateDescriptorPool()) {
        ORVEK_LOG_ERROR(EDITOR, "Failed to create ImGui descriptor pool");
        m_Window = nullptr;
        m_Renderer = nullptr;
        return false;
    }

    IMGUI_CHECKVERSION();
    m_Context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_Context);
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr; // the menus' places are fixed; nothing is saved beside the game
    ApplyGuiTheme(ImGui::GetStyle());
    // The fonts go into the current context's atlas, so this must follow SetCurrentContext.
    LoadFonts(fonts);
    // The true argument installs the back-end's GLFW callbacks, which bring input to the GUI.
    ImGui_ImplGlfw_InitForVulkan(window->GetNativeWindow(), true);
    m_PlatformFrame = std::make_unique<GuiPlatformFrame>(window->GetNativeWindow());

    m_Pipeline = std::make_unique<GuiPassPipeline>(renderer->context.get());
    const GuiTextureCache::Backend textureBackend{[](VkSampler sampler, VkImageView view, VkImageLayout layout) {
                                                      return ImGui_ImplVulkan_AddTexture(sampler, view, layout);
                                                  },
                                                  [](VkDescriptorSet set) { ImGui_ImplVulkan_RemoveTexture(set); }};
    // The back-end allocates from the same pool, so the cache may not use all of it: the reserved
    // sets stay free for the back-end's own use.
    m_Textures = std::make_unique<GuiTextureCache>(textureBackend, kMaxDescriptorSets - kReservedDescriptorSets,
                                                   Renderer::kFramesInFlight);
    if (!InitVulkanBackend(renderer->renderPass, renderer->msaaSamples)) {
        ORVEK_LOG_ERROR(EDITOR, "Failed to initialize ImGui Vulkan backend");
        // Undoes the steps above by hand, because Shutdown does nothing before m_Initialized is
        // set. The pool must go while m_Renderer is still set, since DestroyDescriptorPool reaches
        // the device through it.
        m_Textures.reset();
        m_Pipeline.reset();
        m_PlatformFrame.reset();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(m_Context);
        m_Context = nullptr;
        ClearFonts();
        DestroyDescriptorPool();
        m_Window = nullptr;
        m_Renderer = nullptr;
        return false;
    }

    // The renderer's callback holds only a weak pointer to this small shared object. Once Shutdown
    // drops it, lock fails and the callback does nothing, so it cannot reach a destroyed layer
    // even if the renderer outlives it.
    m_CallbackTarget = std::make_shared<ImGuiLayer*>(this);
    renderer->AddRenderPassChangedCallback(
        [target = std::weak_ptr<ImGuiLayer*>(m_CallbackTarget)](VkRenderPass renderPass, int32_t samples) {
            if (const std::shared_ptr<ImGuiLayer*> layer = target.lock()) {
                (*layer)->OnRenderPassChanged(renderPass, samples);
            }
        });
    m_Initialized = true;
    ORVEK_LOG_INFO(EDITOR, "ImGui initialized successfully");
    return true;
}

bool ImGuiLayer::CreateDescriptorPool()
{
    Renderer::VulkanContext* context = m_Renderer->context.get();
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        return false;
    }
    std::vector<VkDescriptorPoolSize> sizes;
    // The core descriptor types are numbered 0 to 10 without gaps, so the counter can be cast
    // directly. Each type gets 1000 descriptors, while the number of sets is limited separately by
    // kMaxDescriptorSets.
    for (uint32_t type = 0; type < 11; ++type) {
        sizes.push_back({static_cast<VkDescriptorType>(type), 1000}); // sampler (0) to input attachment (10)
    }
    // The free flag allows single sets to be returned to the pool, which removing one texture id
    // requires.
    m_DescriptorPool = Renderer::CreateDescriptorPool(context->device, kMaxDescriptorSets, sizes,
                                                      VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT);
    return m_DescriptorPool != VK_NULL_HANDLE;
}

bool ImGuiLayer::InitVulkanBackend(VkRenderPass mainPass, int32_t samples)
{
    Renderer::VulkanContext* context = m_Renderer->context.get();
    if (context == nullptr || !m_Renderer->swapchain || mainPass == VK_NULL_HANDLE) {
        return false;
    }
    // The renderer's sample count: scene anti-aliasing can multisample the main pass.
    const auto sampleBits = static_cast<VkSampleCountFlagBits>(samples > 1 ? samples : 1);
    // Create must come before the info is filled, because BackendRenderPass is null until it
    // succeeds. Vulkan's sample bits equal their counts, so 4 samples cast to the 4-sample bit,
    // and 0 or 1 both give the single-sample bit.
    if (!m_Pipeline->Create(mainPass, m_Renderer->swapchain->imageFormat, sampleBits)) {
        return false;
    }
    ImGui_ImplVulkan_InitInfo info{};
    info.ApiVersion = VK_API_VERSION_1_3;
    info.Instance = context->instance;
    info.PhysicalDevice = context->physicalDevice;
    info.Device = context->device;
    info.QueueFamily = context->graphicsQueueFamily;
    info.Queue = context->graphicsQueue;
    info.DescriptorPool = m_DescriptorPool;
    info.RenderPass = m_Pipeline->BackendRenderPass();
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    // Must match the sample count of the pass given above, or the back-end's pipeline would not be
    // valid for it.
    info.MSAASamples = sampleBits;
    info.PipelineCache = VK_NULL_HANDLE;
    info.UseDynamicRendering = false;
    info.Allocator = nullptr;
    info.CheckVkResultFn = &LogVulkanResult;
    if (!ImGui_ImplVulkan_Init(&info)) {
        // Drops the pipeline and twin pass again, so a failed start leaves m_BackendReady false
        // with nothing to release.
        m_Pipeline->Destroy();
        return false;
    }
    m_BackendReady = true;
    return true;
}

void ImGuiLayer::ShutdownVulkanBackend()
{
    // Makes a second call harmless, such as a Shutdown after a rebuild that failed.
    if (!m_BackendReady) {
        return;
    }
    // The ids are descriptor sets of the back-end's layout; they go with it.
    m_Textures->RemoveAll();
    ImGui_ImplVulkan_Shutdown();
    m_Pipeline->Destroy();
    m_BackendReady = false;
}

void ImGuiLayer::OnRenderPassChanged(VkRenderPass mainPass, int32_t samples)
{
    if (!m_Initialized) {
        return;
    }
    // The renderer has waited for the device before replacing its pass, so nothing in flight uses ours.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_Context);
    // The old half goes first, since the back-end cannot be initialised twice in one context. This
    // also empties the texture cache, so ids handed out earlier are no longer valid and must be
    // asked for again.
    ShutdownVulkanBackend();
    // After a failure the layer stays initialised: frames still open and close but draw nothing,
    // and GetTextureId gives null. The next pass change tries again.
    if (!InitVulkanBackend(mainPass, samples)) {
        ORVEK_LOG_ERROR(EDITOR, "Failed to initialize ImGui Vulkan backend");
    }
    // The callback can arrive while another GUI context is current, so that one is put back.
    ImGui::SetCurrentContext(previous != nullptr ? previous : m_Context);
}

void ImGuiLayer::LoadFonts(const GuiFontConfig& fonts)
{
    // Pointers from an earlier context would dangle, so every font starts from null and is set
    // only by what loads below.
    ClearFonts();
    if (!fonts.bodyFontPath.empty()) {
        m_BodyFont = LoadFontFile(fonts.bodyFontPath, fonts.bodySize);
        if (m_BodyFont == nullptr) {
            ORVEK_LOG_WARN(EDITOR, "Failed to load body font: %s, using default", fonts.bodyFontPath.c_str());
        }
    }
    if (m_BodyFont == nullptr) {
        ImFontConfig config;
        config.SizePixels = fonts.bodySize;
        m_BodyFont = ImGui::GetIO().Fonts->AddFontDefault(&config);
    }

    // Body and heading end up with a usable font through fall-backs: the built-in font stands in
    // for the body, and the body for the heading. The H2, small and monospace fonts stay null when
    // they have no path or do not load.
    m_HeadingFont = m_BodyFont;
    if (!fonts.headingFontPath.empty()) {
        if (ImFont* heading = LoadFontFile(fonts.headingFontPath, fonts.headingSize)) {
            m_HeadingFont = heading;
        } else {
            ORVEK_LOG_WARN(EDITOR, "Failed to load heading font: %s, falling back to body font",
                           fonts.headingFontPath.c_str());
        }
    }

    // The choice depends on whether a heading path was given, not on whether it loaded. A heading
    // file that fails is tried again here and leaves H2 null; the body file is not tried in its
    // place.
    const std::string& h2Path = !fonts.headingFontPath.empty() ? fonts.headingFontPath : fonts.bodyFontPath;
    if (!h2Path.empty()) {
        m_H2Font = LoadFontFile(h2Path, fonts.h2Size);
        if (m_H2Font == nullptr) {
            ORVEK_LOG_WARN(EDITOR, "Failed to load H2 font from: %s", h2Path.c_str());
        }
    }
    if (!fonts.bodyFontPath.empty()) {
        m_SmallFont = LoadFontFile(fonts.bodyFontPath, fonts.smallSize);
        if (m_SmallFont == nullptr) {
            ORVEK_LOG_WARN(EDITOR, "Failed to load small font from: %s", fonts.bodyFontPath.c_str());
        }
    }
    if (!fonts.monoFontPath.empty()) {
        m_MonoFont = LoadFontFile(fonts.monoFontPath, fonts.monoSize);
        if (m_MonoFont == nullptr) {
            ORVEK_LOG_WARN(EDITOR, "Failed to load monospace font: %s", fonts.monoFontPath.c_str());
        }
    }
}

void ImGuiLayer::ClearFonts() { m_BodyFont = m_HeadingFont = m_H2Font = m_SmallFont = m_MonoFont = nullptr; }

void ImGuiLayer::BeginFrame()
{
    // An open frame is left as it is, since a second NewFrame without an end between them is an
    // error in Dear ImGui.
    if (!m_Initialized || !enabled || m_FrameOpen) {
        return;
    }
    ImGui::SetCurrentContext(m_Context);
    // Advances the retired texture ids, so it must run once per opened frame, even while the
    // Vulkan half is down.
    m_Textures->OnFrameBegun();
    if (m_BackendReady) {
        ImGui_ImplVulkan_NewFrame();
    }
    // Must precede NewFrame, which reads the display size and time step set here. The cursor it
    // applies is the one the previous frame asked for.
    m_PlatformFrame->Begin(*m_Window);
    ImGui::NewFrame();
    m_FrameOpen = true;
}

void ImGuiLayer::EndFrame(VkCommandBuffer commandBuffer)
{
    if (!m_Initialized || !enabled || !m_FrameOpen) {
        return;
    }
    m_FrameOpen = false;
    // Render also ends the frame, so it runs even when there is nothing to record into; otherwise
    // the next NewFrame would find this one open.
    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData != nullptr && m_BackendReady && commandBuffer != VK_NULL_HANDLE) {
        // The pipeline is passed explicitly because the back-end's own was built for one colour
        // target and does not fit the main pass.
        ImGui_ImplVulkan_RenderDrawData(drawData, commandBuffer, m_Pipeline->Pipeline());
    }
}

VkDescriptorSet ImGuiLayer::GetTextureId(const std::string& path, const std::shared_ptr<Renderer::Texture>& texture)
{
    if (!m_Initialized || !m_BackendReady) {
        return VK_NULL_HANDLE;
    }
    return m_Textures->Acquire(path, texture);
}

void ImGuiLayer::RemoveTextures()
{
    // Frees the sets at once instead of retiring them, so the caller must know that the GPU has
    // finished with them.
    if (m_Textures && m_BackendReady) {
        m_Textures->RemoveAll();
    }
}

size_t ImGuiLayer::TextureIdCount() const { return m_Textures ? m_Textures->LiveCount() : 0; }

void ImGuiLayer::Shutdown()
{
    // An Initialize that failed has already cleaned up after itself, so there is nothing to do,
    // and calling Shutdown twice is harmless.
    if (!m_Initialized) {
        return;
    }
    if (m_FrameOpen) {
        ImGui::EndFrame(); // a frame left open (an exception mid-frame) must not reach the context's end
        m_FrameOpen = false;
    }
    Renderer::VulkanContext* context = m_Renderer->context.get();
    if (context != nullptr && context->device != VK_NULL_HANDLE) {
        context->WaitIdle(); // no frame may still use the GUI's buffers and sets
    }
    ImGui::SetCurrentContext(m_Context);
    // Both back-ends keep their data in the context, so they are shut down while it is current and
    // before it is destroyed.
    ShutdownVulkanBackend();
    m_PlatformFrame.reset();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(m_Context);
    m_Context = nullptr;
    // The cache was emptied with the Vulkan back-end, so its destructor makes no further calls
    // into it.
    m_Textures.reset();
    m_Pipeline.reset();
    DestroyDescriptorPool();
    ClearFonts();
    // From here on the callback registered with the renderer finds no target. A later Initialize
    // registers a new one with its own target.
    m_CallbackTarget.reset();
    m_Initialized = false;
    m_Renderer = nullptr;
    m_Window = nullptr;
    ORVEK_LOG_INFO(EDITOR, "ImGui shut down");
}

void ImGuiLayer::DestroyDescriptorPool()
{
    if (m_DescriptorPool != VK_NULL_HANDLE && m_Renderer != nullptr && m_Renderer->context &&
        m_Renderer->context->device != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(m_Renderer->context->device, m_DescriptorPool, nullptr);
    }
    // The handle is cleared even when the device is gone and the pool could not be destroyed
    // through it.
    m_DescriptorPool = VK_NULL_HANDLE;
}

} // namespace Orvek::GUI
