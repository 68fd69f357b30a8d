/*
 * Draws grass, shrubs and trees as instanced copies of small built-in meshes. For each kind a push
 * function turns a volume and its transform into a push block, Collect gathers the blocks into
 * Draw records, and the shared VegetationRenderer::Render pushes each block and issues one indexed
 * draw for it. The subclasses supply the mesh, the shaders and the list of draws. CreateMesh has
 * to succeed before Render records anything, as Render checks both buffers on entry.
 */
#include "Effects/VegetationRenderers.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "Logging/Logger.h"
#include "Math/MathConstants.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Effects {

namespace {

// The finite test is there for infinity, which would pass the comparison; NaN fails either way.
bool Positive(float value) { return std::isfinite(value) && value > 0.0f; }

/// The volume's box as a scaled translation; false for a volume without area or a position.
bool VolumeMatrix(const Math::Vector3& halfExtents, const Math::Vector3& p, float* model)
{
    // halfExtents.y is neither checked nor used: a volume may be flat.
    if (!Positive(halfExtents.x) || !Positive(halfExtents.z) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        !std::isfinite(p.z)) {
        return false;
    }
    std::memset(model, 0, 16 * sizeof(float));
    // Column-major, with the translation in elements 12 to 14. With half extent 5 and position 10,
    // a local x of -1 lands at 5 and of 1 at 15. The y scale stays 1, so the volume does not
    // stretch plant heights, which travel separately in the push block.
    model[0] = halfExtents.x;
    model[5] = 1.0f;
    model[10] = halfExtents.z;
    model[12] = p.x;
    model[13] = p.y;
    model[14] = p.z;
    model[15] = 1.0f;
    return true;
}

void Store(float* out, const Math::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

uint32_t Capped(uint32_t density) { return density < kMaxPlantsPerVolume ? density : kMaxPlantsPerVolume; }

/// Vertical quads crossing at the axis, quad q turned by q x step about Y, from height y0 to y1.
void AddCrossedQuads(std::vector<VegetationVertex>& vertices, std::vector<uint32_t>& indices, int count, float step,
                     float y0, float y1, float topScale, float v0, float v1)
{
    for (int q = 0; q < count; ++q) {
        const float a = static_cast<float>(q) * step;
        const float c = std::cos(a);
        const float s = std::sin(a);
        // Index of this quad's first vertex. Taking it from the current size lets a second call
        // append to the same mesh, as TreeMesh does.
        const auto f = static_cast<uint32_t>(vertices.size());
        vertices.push_back({{-0.5f * c, y0, -0.5f * s}, {0.0f, v0}});
        vertices.push_back({{0.5f * c, y0, 0.5f * s}, {1.0f, v0}});
        // topScale narrows the top edge only: at 0.6 it runs from -0.3 to 0.3 over a bottom of
        // -0.5 to 0.5.
        vertices.push_back({{0.5f * topScale * c, y1, 0.5f * topScale * s}, {1.0f, v1}});
        vertices.push_back({{-0.5f * topScale * c, y1, -0.5f * topScale * s}, {0.0f, v1}});
        // Two triangles sharing a diagonal; the third quad of a mesh has f = 8 and gives 8, 9, 10,
        // 10, 11, 8.
        indices.insert(indices.end(), {f, f + 1, f + 2, f + 2, f + 3, f});
    }
}

// Push cannot be deduced from the arguments, so callers name Volume and Push explicitly. A volume
// of density 0 still yields a draw, with no instances, and counts in the result of Render.
template <typename Volume, typename Push, typename Make, typename Draw>
void Collect(const std::vector<PlacedSource<Volume>>& volumes, std::vector<Draw>& draws, Make make)
{
    for (const PlacedSource<Volume>& source : volumes) {
        const ECS::TransformComponent* transform = source.transform;
        const Volume* volume = source.component;
        Push push;
        // The null tests must stay ahead of make, which receives both objects by reference.
        if (transform == nullptr || !transform->visible || volume == nullptr || !make(*volume, *transform, push)) {
            continue;
        }
        Draw& draw = draws.emplace_back();
        draw.entity = source.entity;
        // Keeps the density from before the cap beside the capped one, so that Render can tell
        // when plants were left out.
        draw.requested = volume->density;
        draw.instances = push.density;
        // Both push blocks are asserted to be 128 bytes, the size of Draw::push; a larger block
        // would write past it.
        std::memcpy(draw.push, &push, sizeof(push));
    }
}

} // namespace

bool MakeGrassPush(const ECS::GrassVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out)
{
    // Resetting first leaves the members not set below, metallic, roughness and padding, at zero
    // whatever the caller passed in.
    out = GrassPush{};
    if (!VolumeMatrix(volume.halfExtents, transform.position, out.model)) {
        return false;
    }
    Store(out.baseColor, volume.baseColor);
    Store(out.tipColor, volume.tipColor);
    out.height = volume.bladeHeight;
    out.heightVariance = volume.bladeHeightVariance;
    out.width = volume.bladeWidth;
    out.density = Capped(volume.density);
    out.windSwayStrength = volume.windSwayStrength;
    return true;
}

// Shrubs reuse the grass block, with the shrub's own sizes in the same slots, so a change to
// GrassPush affects both kinds.
bool MakeShrubPush(const ECS::ShrubVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out)
{
    out = GrassPush{};
    if (!VolumeMatrix(volume.halfExtents, transform.position, out.model)) {
        return false;
    }
    Store(out.baseColor, volume.baseColor);
    Store(out.tipColor, volume.tipColor);
    out.height = volume.shrubHeight;
    out.heightVariance = volume.heightVariance;
    out.width = volume.width;
    out.density = Capped(volume.density);
    out.windSwayStrength = volume.windSwayStrength;
    return true;
}

bool MakeTreePush(const ECS::TreeVolumeComponent& volume, const ECS::TransformComponent& transform, TreePush& out)
{
    out = TreePush{};
    if (!VolumeMatrix(volume.halfExtents, transform.position, out.model)) {
        return false;
    }
    // Seasonal trees wear their summer canopy, its tip a little lighter.
    const bool seasonal = volume.treeType == static_cast<uint8_t>(ECS::TreeType::Seasonal);
    const Math::Vector3 base = seasonal ? volume.summerCanopyColor : volume.canopyBaseColor;
    // The result is not clamped: 0.5 becomes 0.65, but 0.8 becomes 1.04.
    const Math::Vector3 tip = seasonal ? volume.summerCanopyColor * 1.3f : volume.canopyTipColor;
    Store(out.trunkColor, volume.trunkColor);
    out.trunkWidth = volume.trunkWidth;
    Store(out.canopyTipColor, tip);
    out.canopyRadius = volume.canopyRadius;
    out.trunkHeight = volume.trunkHeight;
    out.canopyOffset = volume.canopyOffset;
    // The base colour goes in as single floats because its parts are not adjacent in TreePush:
    // density and windSwayStrength lie between red and green.
    out.canopyBaseR = base.x;
    out.canopyBaseG = base.y;
    out.canopyBaseB = base.z;
    out.density = Capped(volume.density);
    out.windSwayStrength = volume.windSwayStrength;
    out.seasonFactor = 1.0f;
    return true;
}

VegetationRenderer::VegetationRenderer() = default;

VegetationRenderer::~VegetationRenderer() = default;

const VkPipelineVertexInputStateCreateInfo* VegetationRenderer::VertexInput() const
{
    // The hook is const, yet the structures must outlive the call because the returned one points
    // at the binding and attributes. They are therefore members, refilled on each call.
    auto* self = const_cast<VegetationRenderer*>(this);
    self->m_Binding = {0, sizeof(VegetationVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    self->m_Attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(VegetationVertex, position)};
    self->m_Attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(VegetationVertex, uv)};
    self->m_VertexInput = {};
    self->m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    self->m_VertexInput.vertexBindingDescriptionCount = 1;
    self->m_VertexInput.pVertexBindingDescriptions = &m_Binding;
    self->m_VertexInput.vertexAttributeDescriptionCount = 2;
    self->m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
    return &m_VertexInput;
}

void VegetationRenderer::AdjustPipeline(Renderer::PipelineConfig& config) const
{
    config.depthWriteEnable = true;
    config.blendEnable = false;
}

bool VegetationRenderer::CreateMesh()
{
    // Vertices and indices come from two separate virtual calls, so a subclass must build both
    // from the same mesh.
    const std::vector<VegetationVertex> vertices = MeshVertices();
    const std::vector<uint32_t> indices = MeshIndices();
    const uint64_t vertexBytes = vertices.size() * sizeof(VegetationVertex);
    const uint64_t indexBytes = indices.size() * sizeof(uint32_t);
    m_Vertices = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!m_Vertices->Create(vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true) ||
        !m_Vertices->UploadData(vertices.data(), vertexBytes, 0)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %svertex buffer", Name(), MeshName());
        m_Vertices.reset();
        return false;
    }
    m_Indices = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!m_Indices->Create(indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true) ||
        !m_Indices->UploadData(indices.data(), indexBytes, 0)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %sindex buffer", Name(), MeshName());
        // The vertex buffer is kept here; Render still draws nothing, since it needs both buffers.
        m_Indices.reset();
        return false;
    }
    m_IndexCount = static_cast<uint32_t>(indices.size());
    return true;
}

void VegetationRenderer::ReleaseMesh()
{
    m_Indices.reset();
    m_Vertices.reset();
}

uint32_t VegetationRenderer::Render(const EffectView& view, const EffectSources& sources)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    if (!IsInitialized() || pipeline == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE || !m_Vertices || !m_Indices) {
        return 0;
    }
    // Clearing keeps the capacity, so the list is not reallocated each frame once it has grown.
    m_Draws.clear();
    CollectDraws(sources, m_Draws);
    // Leaves before any command is recorded, so a scene without plants costs no pipeline bind.
    if (m_Draws.empty()) {
        return 0;
    }
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    pipeline->Bind(commandBuffer);
    if (!SetViewport(view)) {
        return 0;
    }
    BindMainSet(commandBuffer, pipeline->GetLayout(), view.viewSet);
    const VkBuffer buffer = m_Vertices->GetBuffer();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    vkCmdBindIndexBuffer(commandBuffer, m_Indices->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
    for (const Draw& draw : m_Draws) {
        // The insert runs only for capped volumes and succeeds once per entity, which keeps the
        // warning from repeating every frame.
        if (draw.requested > draw.instances && m_WarnedDensity.insert(draw.entity).second) {
            ORVEK_LOG_WARN(RENDER, "%s: a volume's %u plants are drawn as %u", Name(), draw.requested, draw.instances);
        }
        // Has to precede the draw, which uses the constants as they stand when it is recorded;
        // each volume replaces the whole block.
        vkCmdPushConstants(commandBuffer, pipeline->GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                           sizeof(draw.push), draw.push);
        // One instance per plant: a grass volume of 5000 blades runs 5000 times 15 indices in this
        // single call.
        vkCmdDrawIndexed(commandBuffer, m_IndexCount, draw.instances, 0, 0, 0);
    }
    return static_cast<uint32_t>(m_Draws.size());
}

std::vector<VegetationVertex> GrassRenderer::MeshVertices() const
{
    // Three pairs of vertices narrowing from width 1 to 0.7 and 0.4, then the tip. The uv follows
    // the position: u is x + 0.5 and v is the height.
    return {
        {{-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f}},     {{0.5f, 0.0f, 0.0f}, {1.0f, 0.0f}},
        {{-0.35f, 0.33f, 0.0f}, {0.15f, 0.33f}}, {{0.35f, 0.33f, 0.0f}, {0.85f, 0.33f}},
        {{-0.2f, 0.66f, 0.0f}, {0.3f, 0.66f}},   {{0.2f, 0.66f, 0.0f}, {0.7f, 0.66f}},
        {{0.0f, 1.0f, 0.0f}, {0.5f, 1.0f}},
    };
}

// Five triangles, two for each of the lower segments and one for the tip, all wound
// counter-clockwise seen from +z.
std::vector<uint32_t> GrassRenderer::MeshIndices() const { return {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6}; }

void GrassRenderer::CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const
{
    Collect<ECS::GrassVolumeComponent, GrassPush>(sources.grass, draws, MakeGrassPush);
}

std::vector<VegetationVertex> ShrubRenderer::MeshVertices() const
{
    std::vector<VegetationVertex> vertices;
    std::vector<uint32_t> indices;
    // Three quads 60 degrees apart give 12 vertices and 18 indices. MeshIndices repeats this call,
    // and its arguments must stay the same as here.
    AddCrossedQuads(vertices, indices, 3, Math::kPi / 3.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    return vertices;
}

std::vector<uint32_t> ShrubRenderer::MeshIndices() const
{
    std::vector<VegetationVertex> vertices;
    std::vector<uint32_t> indices;
    AddCrossedQuads(vertices, indices, 3, Math::kPi / 3.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    return indices;
}

void ShrubRenderer::CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const
{
    Collect<ECS::ShrubVolumeComponent, GrassPush>(sources.shrubs, draws, MakeShrubPush);
}

namespace {
/// The trunk (uv y below 0.5) tapering to 0.6 of its width, then the canopy (uv y from 0.5).
void TreeMesh(std::vector<VegetationVertex>& vertices, std::vector<uint32_t>& indices)
{
    // The trunk takes 8 vertices, so the canopy's indices start at 8; together the mesh has 20
    // vertices and 30 indices. The canopy spans heights 0.5 to 1.5 and so overlaps the upper half
    // of the trunk. No uv y falls between 0.4 and 0.5, which keeps the two parts distinguishable.
    AddCrossedQuads(vertices, indices, 2, Math::kPi / 2.0f, 0.0f, 1.0f, 0.6f, 0.0f, 0.4f);
    AddCrossedQuads(vertices, indices, 3, Math::kPi / 3.0f, 0.5f, 1.5f, 1.0f, 0.5f, 1.0f);
}
} // namespace

std::vector<VegetationVertex> TreeRenderer::MeshVertices() const
{
    std::vector<VegetationVertex> vertices;
    std::vector<uint32_t> indices;
    TreeMesh(vertices, indices);
    return vertices;
}

std::vector<uint32_t> TreeRenderer::MeshIndices() const
{
    std::vector<VegetationVertex> vertices;
    std::vector<uint32_t> indices;
    TreeMesh(vertices, indices);
    return indices;
}

void TreeRenderer::CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const
{
    Collect<ECS::TreeVolumeComponent, TreePush>(sources.trees, draws, MakeTreePush);
}

} // namespace Orvek::Effects
