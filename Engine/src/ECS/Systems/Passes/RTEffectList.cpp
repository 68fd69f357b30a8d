/*
 * Owns the ray-traced effect passes that managed to start and runs them in two groups, one on each
 * side of the radiance caches. Start walks a table of rows and stores each pass in m_Ordered with
 * its group and release rank at the same index of m_Placings. Dispatch follows the start order
 * within a group, while Release follows the ranks. The typed pointers in m_Shadows and m_Passes
 * only refer to passes that m_Ordered owns, and they feed the descriptor contents and the outputs
 * handed to other code.
 */
#include "ECS/Systems/Passes/RTEffectList.h"

#include "ECS/Systems/Passes/RTSharedSet.h"
#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RTTranslucency.h"

namespace Orvek::ECS {

namespace {

/// A traced pass made and initialised, or null (failure logged) when it cannot start.
template <typename Pass, const char* failure>
std::unique_ptr<Renderer::RTEffectPass> StartPass(const RTEffectStart& start)
{
    auto pass = std::make_unique<Pass>(start.context);
    if (!pass->Initialize(start.width, start.height, start.sharedLayout)) {
        ORVEK_LOG_WARN(RENDER, "%s", failure);
        return nullptr;
    }
    return pass;
}

// The messages are named arrays because a string literal cannot be a template argument, and
// StartPass takes its message as one so that every instance has the same plain function signature.
constexpr char kShadowsFailure[] = "RT Shadows initialization failed";
constexpr char kReflectionsFailure[] = "RT Reflections initialization failed";
constexpr char kAOFailure[] = "RT AO initialization failed";
constexpr char kGIFailure[] = "RT GI initialization failed";
constexpr char kTranslucencyFailure[] = "RT Translucency initialization failed";
constexpr char kCausticsFailure[] = "RT Caustics initialization failed";

// The radiance caches are recorded between the lighting effects and translucency and caustics. The lighting
// effects are released last-started first, before the acceleration structures; the two others after those.
constexpr RTEffectRow kEffectRows[] = {
    {"shadows", RTEffectGroup::BeforeCaches, 3, &StartPass<Renderer::RTShadows, kShadowsFailure>},
    {"reflections", RTEffectGroup::BeforeCaches, 2, &StartPass<Renderer::RTReflections, kReflectionsFailure>},
    {"ambient occlusion", RTEffectGroup::BeforeCaches, 1, &StartPass<Renderer::RTAmbientOcclusion, kAOFailure>},
    {"global illumination", RTEffectGroup::BeforeCaches, 0, &StartPass<Renderer::RTGlobalIllumination, kGIFailure>},
    {"translucency", RTEffectGroup::AfterCaches, 0, &StartPass<Renderer::RTTranslucency, kTranslucencyFailure>},
    {"caustics", RTEffectGroup::AfterCaches, 1, &StartPass<Renderer::RTCaustics, kCausticsFailure>},
};

} // namespace

std::span<const RTEffectRow> RTEffectRows() { return kEffectRows; }

RTEffectList::RTEffectList() = default;

RTEffectList::~RTEffectList() { Release(); }

void RTEffectList::Start(const RTEffectStart& start, std::span<const RTEffectRow> rows)
{
    // Passes from an earlier start go first; otherwise the new ones would be appended behind them.
    Release();
    for (const RTEffectRow& row : rows) {
        // A pass that fails to start adds to neither vector, which keeps the two index-aligned,
        // and the remaining effects still run.
        if (std::unique_ptr<Renderer::RTEffectPass> pass = row.start(start)) {
            m_Ordered.push_back(std::move(pass));
            m_Placings.push_back({row.group, row.releaseRank});
        }
    }
    // The lookups wait until the list is complete. An effect that did not start has no pass to
    // find, so users of these pointers must handle null.
    m_Shadows = Find<Renderer::RTShadows>();
    m_Passes = {Find<Renderer::RTReflections>(), Find<Renderer::RTAmbientOcclusion>(),
                Find<Renderer::RTGlobalIllumination>(), Find<Renderer::RTTranslucency>(), Find<Renderer::RTCaustics>()};
}

void RTEffectList::Release(const std::function<void()>& releaseStructures)
{
    // The borrowed pointers are cleared before the passes they refer to are destroyed.
    m_Shadows = nullptr;
    m_Passes = {};
    ReleaseGroup(RTEffectGroup::BeforeCaches);
    // The callback runs after the first group is gone and before the second, and may be empty, as
    // it is when Start or the destructor calls.
    if (releaseStructures) {
        releaseStructures();
    }
    ReleaseGroup(RTEffectGroup::AfterCaches);
    m_Ordered.clear();
    m_Placings.clear();
}

// Repeatedly destroys the live pass of the group with the lowest rank until none is left. With the
// ranks 3, 2, 1, 0 of the first group, global illumination goes first and shadows last; if
// reflections never started, the order is simply 0, 1, 3. Equal ranks go in start order.
void RTEffectList::ReleaseGroup(RTEffectGroup group)
{
    for (;;) {
        size_t next = m_Ordered.size();
        for (size_t i = 0; i < m_Ordered.size(); ++i) {
            if (m_Ordered[i] && m_Placings[i].group == group &&
                (next == m_Ordered.size() || m_Placings[i].releaseRank < m_Placings[next].releaseRank)) {
                next = i;
            }
        }
        if (next == m_Ordered.size()) {
            return;
        }
        // The slot is emptied rather than erased, so the indexes still match m_Placings; Release
        // clears both vectors once the two groups are done.
        m_Ordered[next].reset();
    }
}

void RTEffectList::Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                            const Renderer::RTFrameParams& params, const std::function<void()>& recordCaches) const
{
    DispatchGroup(RTEffectGroup::BeforeCaches, commandBuffer, sharedSet, params);
    // The caches are recorded here so that their commands follow the first group's and precede
    // those of translucency and caustics. Without a callback the groups simply follow each other.
    if (recordCaches) {
        recordCaches();
    }
    DispatchGroup(RTEffectGroup::AfterCaches, commandBuffer, sharedSet, params);
}

void RTEffectList::DispatchGroup(RTEffectGroup group, VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                                 const Renderer::RTFrameParams& params) const
{
    for (size_t i = 0; i < m_Ordered.size(); ++i) {
        if (m_Placings[i].group == group) {
            m_Ordered[i]->Dispatch(commandBuffer, sharedSet, params);
        }
    }
}

void RTEffectList::FillSetContents(RTSetContents& contents) const
{
    // An effect that is not running yields a null view, so whoever writes the set has to allow for
    // missing images.
    auto view = [](const Renderer::RTEffectPass* pass) {
        return pass != nullptr ? pass->GetOutputView() : VK_NULL_HANDLE;
    };
    contents.shadows = view(m_Shadows);
    contents.reflections = view(m_Passes.reflections);
    contents.ambientOcclusion = view(m_Passes.ambientOcclusion);
    contents.globalIllumination = view(m_Passes.globalIllumination);
    contents.translucency = view(m_Passes.translucency);
    contents.caustics = view(m_Passes.caustics);
}

std::vector<VkImage> RTEffectList::OutputImages() const
{
    std::vector<VkImage> images;
    for (const std::unique_ptr<Renderer::RTEffectPass>& pass : m_Ordered) {
        // Passes without an image are left out, so positions in the result do not identify an
        // effect.
        if (pass->GetOutputImage() != VK_NULL_HANDLE) {
            images.push_back(pass->GetOutputImage());
        }
    }
    return images;
}

// The pointers are borrowed and stay valid only until the next Start or Release.
RTEffectOutputs RTEffectList::Outputs() const
{
    RTEffectOutputs outputs;
    outputs.shadows = m_Shadows;
    outputs.ambientOcclusion = m_Passes.ambientOcclusion;
    outputs.reflections = m_Passes.reflections;
    outputs.globalIllumination = m_Passes.globalIllumination;
    outputs.translucency = m_Passes.translucency;
    outputs.caustics = m_Passes.caustics;
    return outputs;
}

} // namespace Orvek::ECS
