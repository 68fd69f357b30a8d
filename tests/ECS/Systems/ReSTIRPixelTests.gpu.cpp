/*
 * Checks the GPU reservoir passes against the same arithmetic done on the host. A Screen holds
 * depth and lights. InitialReference draws lights per pixel from it, and TemporalReference and
 * SpatialReference take reservoirs and merge history or neighbours into them, all three through
 * Screen's light estimate and one integer hash. The ReSTIRTest fixture owns the GPU resources. A
 * test calls Bind to load a Screen into the descriptor set, Run to dispatch and wait, Read to
 * fetch reservoirs, and in most cases ExpectSame to compare them. Random draws must happen in the
 * same order on both sides, or the chosen lights differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace {

using namespace Orvek;
using Renderer::LightData;
using Renderer::Reservoir;
using Renderer::RTLight;

// ---- The passes as the host computes them, with the same hash, to compare the GPU's reservoirs with. ----

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector would divide by zero here, so Screen::Normal tests the length of its cross product
// before calling this.
V3 Normalize(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }
V3 Of(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// Relies on 32-bit unsigned wraparound. The inner shift is the top four bits plus 4, so it runs
// from 4 to 19 and stays below the width of the word.
uint32_t Pcg(uint32_t v)
{
    const uint32_t state = v * 747796405u + 2891336453u;
    const uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}
// Within one frame, x must stay below 8192 for two pixels to have different inputs: x = 8192 on
// row 0 would hash the same value as x = 0 on row 1.
uint32_t SeedFor(int x, int y, uint32_t frame)
{
    return Pcg(static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * 8192u + frame * 65536u);
}
// Advances the caller's seed, so the number and order of calls are part of the result. The float
// conversion can round the largest seeds up to 2^32 and return exactly 1.0, so code that turns the
// result into an index has to clamp it.
float RandomFloat(uint32_t& seed)
{
    seed = Pcg(seed);
    return static_cast<float>(seed) / 4294967296.0f;
}

/// A depth image seen through an identity inverse view-projection: pixel (x, y) at depth d is the world point
/// (2u - 1, 2v - 1, d); the camera sits at z = -1.
struct Screen {
    int width = 8;
    int height = 8;
    // Row by row, width x height entries. A depth of 1.0 or more counts as sky and gets no light
    // samples.
    std::vector<float> depth;
    std::vector<RTLight> lights;

    float Depth(int x, int y) const { return depth[static_cast<size_t>(y * width + x)]; }
    bool On(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    V3 World(float u, float v, float d) const { return {u * 2.0f - 1.0f, v * 2.0f - 1.0f, d}; }
    // Uses the pixel centre: x = 0 of 8 gives u = 0.0625 and world x = -0.875. Coordinates outside
    // the screen are clamped, so asking for a neighbour beyond the border returns the border
    // pixel's own point.
    V3 WorldAt(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return World((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                     (static_cast<float>(y) + 0.5f) / static_cast<float>(height), Depth(x, y));
    }
    V3 Normal(int x, int y) const
    {
        const V3 world = WorldAt(x, y);
        const V3 right = WorldAt(x + 1, y) - world;
        const V3 left = world - WorldAt(x - 1, y);
        const V3 down = WorldAt(x, y + 1) - world;
        const V3 up = world - WorldAt(x, y - 1);
        // The shorter step on each axis is taken, so a jump in depth on one side does not tilt the
        // normal. At (6, 3) of the tilted plane the right neighbour is sky, and the left one is
        // used instead.
        const V3 dx = Dot(right, right) < Dot(left, left) ? right : left;
        const V3 dy = Dot(down, down) < Dot(up, up) ? down : up;
        V3 n = Cross(dy, dx);
        // On a border pixel the clamped neighbour gives a step of zero length, which wins the
        // comparison above and makes the cross product zero. All border pixels therefore end up
        // with this fixed normal, whatever the depth.
        if (Dot(n, n) < 1e-20f) {
            return {0.0f, 1.0f, 0.0f};
        }
        n = Normalize(n);
        // Turns the normal towards the camera at (0, 0, -1). For a flat depth the cross product
        // already points along (0, 0, -1) and is kept.
        return Dot(n, V3{0.0f, 0.0f, -1.0f} - world) < 0.0f ? n * -1.0f : n;
    }
    // Unshadowed brightness of one light at a point, used both as sampling weight and as target.
    // The index is not checked here. bias2 is a floor for the squared distance: with 0.01, a light
    // 0.05 away is attenuated by 1 / 0.01 = 100 rather than 1 / 0.0025 = 400.
    float Estimate(uint32_t index, V3 world, V3 normal, float bias2) const
    {
        const RTLight& light = lights[index];
        V3 toLight;
        float attenuation = 1.0f;
        // Type 0 is directional: it has no position or falloff, and its direction is the way the
        // light travels, hence the negation. Type 1 is a point light, and other values take the
        // spot cone below.
        if (light.type == 0) {
            toLight = Of(light.direction) * -1.0f;
        } else {
            const V3 d = Of(light.position) - world;
            const float dist = std::sqrt(Dot(d, d));
            toLight = d * (1.0f / std::max(dist, 1e-6f));
            attenuation = 1.0f / std::max(std::max(dist * dist, bias2), 1e-12f);
            if (light.range > 0.0f && dist > light.range) {
                attenuation = 0.0f;
            }
            if (light.type != 1) {
                const float cosAngle = Dot(toLight * -1.0f, Of(light.direction));
                if (cosAngle <= light.outerCutoff) {
                    attenuation = 0.0f;
                } else if (cosAngle < light.innerCutoff) {
                    // The cutoffs are cosines, so the inner one is the larger. With inner 0.9 and
                    // outer 0.5, a cosine of 0.7 gives t = 0.5 and leaves a quarter of the light.
                    const float t =
                        (cosAngle - light.outerCutoff) / std::max(light.innerCutoff - light.outerCutoff, 1e-6f);
                    attenuation *= t * t;
                }
            }
        }
        const V3 c = Of(light.color) * light.intensity;
        // Colour is reduced to luminance with weights that sum to 1, so a white light contributes
        // exactly its intensity. Surfaces facing away get 0 rather than a negative weight.
        return Dot(c, {0.2126f, 0.7152f, 0.0722f}) * attenuation * std::max(Dot(normal, toLight), 0.0f);
    }
    // Target for a light index that came out of a stored reservoir: an index past the light list
    // counts as 0 instead of reading out of bounds. The 0.01 is the square of the 0.1 bias the
    // tests give the initial pass, so both passes weigh a light alike.
    float ReuseTarget(uint32_t light, V3 world, V3 normal) const
    {
        return light < lights.size() ? Estimate(light, world, normal, 0.01f) : 0.0f;
    }
};

// Average weight per sample divided by the target of the light that won. A sum of 6 over 3 samples
// with target 0.5 gives 2 / 0.5 = 4. An empty reservoir or an unlit winner gets 0, which also
// avoids dividing by zero.
void Finalize(Reservoir& r, float target)
{
    r.sampleWeight =
        target > 1e-10f && r.sampleCount > 0 ? (r.weightSum / static_cast<float>(r.sampleCount)) / target : 0.0f;
}

// Weighted reservoir sampling over randomly drawn lights, keeping one light per pixel. Sky pixels,
// and all pixels when there are no lights, keep a default Reservoir.
std::vector<Reservoir> InitialReference(const Screen& s, uint32_t candidates, float bias, uint32_t frame)
{
    std::vector<Reservoir> out(static_cast<size_t>(s.width * s.height));
    const auto count = static_cast<uint32_t>(s.lights.size());
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            Reservoir r;
            if (count > 0 && s.Depth(x, y) < 1.0f) {
                const V3 world = s.WorldAt(x, y);
                const V3 normal = s.Normal(x, y);
                uint32_t rng = SeedFor(x, y, frame);
                // Draws no more often than there are lights, though with replacement, so the same
                // light can come up twice.
                for (uint32_t i = 0; i < std::min(candidates, count); ++i) {
                    // The clamp covers a random value that rounded to 1.0: with 3 lights that
                    // would give index 3, one past the end.
                    const uint32_t candidate = std::min(
                        static_cast<uint32_t>(std::floor(RandomFloat(rng) * static_cast<float>(count))), count - 1);
                    // Dividing by the chance of drawing this light, 1 / count, scales the
                    // estimate: with 3 lights, an estimate of 0.2 becomes a weight of 0.6.
                    const float weight =
                        s.Estimate(candidate, world, normal, bias * bias) / std::max(1.0f / count, 1e-10f);
                    r.weightSum += weight;
                    r.sampleCount += 1;
                    // The sum already includes this weight, so after weights 0.6 and 0.2 the
                    // second light replaces the first with chance 0.2 / 0.8 = 0.25. The number is
                    // drawn even for a weight of 0, which keeps the sequence at two draws per
                    // candidate.
                    if (RandomFloat(rng) < weight / std::max(r.weightSum, 1e-10f)) {
                        r.selectedLight = candidate;
                    }
                }
                Finalize(r, s.Estimate(r.selectedLight, world, normal, bias * bias));
            }
            out[static_cast<size_t>(y * s.width + x)] = r;
        }
    }
    return out;
}

/// The temporal pass with no motion: each pixel merges its own previous reservoir (so its depth and normal
/// always match).
std::vector<Reservoir> TemporalReference(const Screen& s, std::vector<Reservoir> current,
                                         const std::vector<Reservoir>& previous, uint32_t maxHistory, uint32_t frame)
{
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            Reservoir& r = current[static_cast<size_t>(y * s.width + x)];
            Reservoir prev = previous[static_cast<size_t>(y * s.width + x)];
            const float depth = s.Depth(x, y);
            if (r.sampleCount == 0 || depth >= 1.0f || prev.sampleCount == 0) {
                continue;
            }
            const V3 world = s.WorldAt(x, y);
            const V3 normal = s.Normal(x, y);
            // Limits how much old samples count against new ones. With a cap of 20, a history of
            // 50 samples enters the merge weight and the new count as 20.
            if (prev.sampleCount > maxHistory) {
                prev.weightSum *= static_cast<float>(maxHistory) / static_cast<float>(prev.sampleCount);
                prev.sampleCount = maxHistory;
            }
            // The old light is weighed again at this pixel, then multiplied by its stored sample
            // weight and capped count. The previous weightSum does not enter the merge.
            const float mergeWeight = s.ReuseTarget(prev.selectedLight, world, normal) * prev.sampleWeight *
                                      static_cast<float>(prev.sampleCount);
            // Starts again from the pixel's seed for this frame instead of continuing where the
            // initial pass stopped.
            uint32_t rng = SeedFor(x, y, frame);
            const float total = r.weightSum + mergeWeight;
            // When the total is practically zero the test stops before the division and no random
            // number is drawn.
            if (total > 1e-10f && RandomFloat(rng) < mergeWeight / total) {
                r.selectedLight = prev.selectedLight;
            }
            r.weightSum = total;
            r.sampleCount += prev.sampleCount;
            // The winner may have changed, so the sample weight is worked out again from the
            // merged sum, the merged count and the target of whichever light is now selected.
            Finalize(r, s.ReuseTarget(r.selectedLight, world, normal));
        }
    }
    return current;
}

// Mirrors the 32 bits of i and scales by 2^-32, which spreads successive indices over 0 to 1: 1
// gives 0.5, 2 gives 0.25, 3 gives 0.75.
float RadicalInverse(uint32_t i)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) {
        reversed |= ((i >> bit) & 1u) << (31 - bit);
    }
    return static_cast<float>(reversed) * 2.3283064365386963e-10f;
}

/// The spatial pass: every pixel merges neighbours of the reservoirs it is given, never of its own results.
std::vector<Reservoir> SpatialReference(const Screen& s, const std::vector<Reservoir>& input, uint32_t neighbours,
                                        float radius, float depthThreshold, float normalThreshold, uint32_t frame)
{
    // Starting from a copy lets pixels that are skipped below keep the reservoir they came in
    // with.
    std::vector<Reservoir> out = input;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            Reservoir r = input[static_cast<size_t>(y * s.width + x)];
            const float depth = s.Depth(x, y);
            if (r.sampleCount == 0 || depth >= 1.0f) {
                continue;
            }
            const V3 world = s.WorldAt(x, y);
            const V3 normal = s.Normal(x, y);
            uint32_t rng = SeedFor(x, y, frame);
            // This draw comes before any neighbour's, and it turns the whole sample pattern by a
            // different amount per pixel.
            const float rotation = RandomFloat(rng);
            for (uint32_t i = 0; i < neighbours; ++i) {
                // The square root spreads the points evenly over the disc's area. Index 0 has
                // radius 0 and lands on the pixel itself, where it is skipped below, so 6
                // neighbours give at most 5 merges. Index 1 with radius 3 lies about 2.1 pixels
                // out.
                const float rr = std::sqrt(RadicalInverse(i));
                const float angle =
                    6.28318530718f * (static_cast<float>(i) / static_cast<float>(neighbours) + rotation);
                const int nx = x + static_cast<int>(std::round(rr * std::cos(angle) * radius));
                const int ny = y + static_cast<int>(std::round(rr * std::sin(angle) * radius));
                if (!s.On(nx, ny) || (nx == x && ny == y)) {
                    continue;
                }
                const float nd = s.Depth(nx, ny);
                // The difference is relative to this pixel's depth: from 0.40 to 0.45 is 0.125,
                // which a threshold of 0.1 rejects.
                if (nd >= 1.0f || std::fabs(depth - nd) / std::max(depth, 1e-6f) > depthThreshold) {
                    continue;
                }
                const V3 nWorld = s.WorldAt(nx, ny);
                // Border pixels carry the fixed normal (0, 1, 0), nearly at right angles to the
                // tilted plane's, so with a threshold of 0.9 they do not merge with inner pixels.
                if (Dot(normal, s.Normal(nx, ny)) < normalThreshold) {
                    continue;
                }
                const Reservoir other = input[static_cast<size_t>(ny * s.width + nx)];
                if (other.sampleCount == 0 || other.selectedLight >= s.lights.size()) {
                    continue;
                }
                const RTLight& light = s.lights[other.selectedLight];
                float jacobian = 1.0f;
                if (light.type != 0) {
                    const V3 a = Of(light.position) - nWorld;
                    const V3 b = Of(light.position) - world;
                    // Corrects for the light being seen from another distance: if the neighbour is
                    // 2 away from it and this pixel 1, the factor is 4. A directional light keeps
                    // 1. The clamp stops one very close light from swamping the sum.
                    jacobian = std::clamp(Dot(a, a) / std::max(Dot(b, b), 1e-6f), 0.01f, 100.0f);
                }
                const float mergeWeight = s.Estimate(other.selectedLight, world, normal, 0.01f) * other.sampleWeight *
                                          static_cast<float>(other.sampleCount) * jacobian;
                // A neighbour whose light does not reach this pixel adds no samples and uses no
                // random number. The temporal merge differs: it adds the history's count even when
                // its weight is 0.
                if (mergeWeight <= 0.0f) {
                    continue;
                }
                const float total = r.weightSum + mergeWeight;
                if (total > 1e-10f && RandomFloat(rng) < mergeWeight / total) {
                    r.selectedLight = other.selectedLight;
                }
                r.weightSum = total;
                r.sampleCount += other.sampleCount;
            }
            Finalize(r, s.ReuseTarget(r.selectedLight, world, normal));
            out[static_cast<size_t>(y * s.width + x)] = r;
        }
    }
    return out;
}

// Estimate does not normalise the direction, so pass unit vectors for directional and spot lights.
// inner and outer are cosines, and range is left at RTLight's default.
RTLight Light(int type, V3 position, V3 direction, float intensity, V3 color, float inner = 0, float outer = 0)
{
    RTLight light;
    light.type = type;
    light.position[0] = position.x;
    light.position[1] = position.y;
    light.position[2] = position.z;
    light.direction[0] = direction.x;
    light.direction[1] = direction.y;
    light.direction[2] = direction.z;
    light.intensity = intensity;
    light.color[0] = color.x;
    light.color[1] = color.y;
    light.color[2] = color.z;
    light.innerCutoff = inner;
    light.outerCutoff = outer;
    return light;
}

/// A tilted plane with three sky pixels, lit by a sun, a point light and a spot light.
Screen TiltedPlane(int width = 8, int height = 8)
{
    Screen s;
    s.width = width;
    s.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stays well below the sky's 1.0: the largest value is 0.505 at 8 x 8 and 0.625 at 16
            // x 16.
            s.depth.push_back(0.4f + 0.01f * static_cast<float>(x) + 0.005f * static_cast<float>(y));
        }
    }
    // The sky pixels are (0, 0), (7, 3) and (3, 7), so both sides must be at least 8. At width 8
    // all three lie on the border.
    s.depth[0] = 1.0f;
    s.depth[static_cast<size_t>(3 * width + 7)] = 1.0f;
    s.depth[static_cast<size_t>(7 * width + 3)] = 1.0f;
    s.lights.push_back(Light(0, {}, Normalize({0.2f, -0.3f, 1.0f}), 1.0f, {1.0f, 1.0f, 1.0f}));
    s.lights.push_back(Light(1, {-0.5f, 0.3f, 0.1f}, {}, 0.2f, {1.0f, 0.5f, 0.2f}));
    s.lights.push_back(Light(2, {0.5f, -0.4f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.3f, {0.3f, 1.0f, 0.6f}, 0.9f, 0.5f));
    return s;
}

// ---- The GPU side: the render system's own set layout, a set of this test's resources. ----

class ReSTIRTest : public Testing::SceneRenderTest {
protected:
    uint32_t WindowWidth() const override { return 32; }
    uint32_t WindowHeight() const override { return 32; }
    void BeforeInitialize() override
    {
        Testing::SceneRenderTest::BeforeInitialize();
        // Switched on in this hook so that the ray tracing pass is already started when SetUp
        // looks it up.
        system->SetRayTracingEnabled(true);
    }

    void SetUp() override
    {
        SceneRenderTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the code below would go on to use a system and renderer that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        pass = system->FindPass<ECS::RayTracingPass>();
        ASSERT_TRUE(pass != nullptr && pass->IsStarted());
        context = renderer->context.get();
        const VkDevice device = context->device;
        // Room for exactly one set. The counts per type have to cover what the pass's set layout
        // declares, so a new binding there may need a larger number here.
        pool.Reset(context, Renderer::CreateDescriptorPool(device, 1,
                                                           {{VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1},
                                                            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 9},
                                                            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3},
                                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 14},
                                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}}));
        ASSERT_TRUE(pool);
        set = Renderer::AllocateDescriptorSet(device, pool.Get(), pass->GetSetLayout());
        ASSERT_NE(set, VK_NULL_HANDLE);
        Renderer::SamplerDesc nearest;
        // Reads past the border repeat the border texel, matching the clamping in Screen::WorldAt.
        nearest.addressModeU = nearest.addressModeV = nearest.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        ASSERT_TRUE(sampler.Create(context, nearest));
        const uint8_t zero[4] = {0, 0, 0, 0};
        // A single zero texel reads as 0 at any coordinate, which fits a temporal reference where
        // each pixel merges its own history.
        still = std::make_unique<Renderer::VulkanImage>(context);
        ASSERT_TRUE(still->CreateFromData(zero, 1, 1, 4, VK_FORMAT_R8G8B8A8_UNORM));
        block = std::make_unique<Renderer::VulkanBuffer>(context);
        ASSERT_TRUE(block->Create(Renderer::kLightDataBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true));
        lightBuffer = std::make_unique<Renderer::VulkanBuffer>(context);
        // Room for 64 lights. Bind uploads a Screen's whole list without comparing it with this
        // size.
        ASSERT_TRUE(lightBuffer->Create(64 * sizeof(RTLight), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true));
        nodes = std::make_unique<Renderer::VulkanBuffer>(context);
        // No test puts data in it. It is there so that binding 27 has a real buffer behind it.
        ASSERT_TRUE(nodes->Create(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false));
    }

    void TearDown() override
    {
        // SetUp may have failed before there was a renderer. When there is one, the GPU must
        // finish before the resources go, and they go before the base class takes down the context
        // they were created on.
        if (renderer) {
            renderer->WaitIdle();
        }
        depthImage.reset();
        still.reset();
        block.reset();
        lightBuffer.reset();
        nodes.reset();
        sampler.Destroy();
        pool.Reset();
        SceneRenderTest::TearDown();
    }

    /// The screen's depth, lights and frame block into the set (screenSize may differ from the size the
    /// reservoirs were made for); the reservoirs are bound by each dispatch.
    void Bind(const Screen& s)
    {
        std::vector<float> depth = s.depth;
        depthImage = std::make_unique<Renderer::VulkanImage>(context);
        ASSERT_TRUE(depthImage->CreateFromData(depth.data(), static_cast<uint32_t>(s.width),
                                               static_cast<uint32_t>(s.height), 4, VK_FORMAT_R32_SFLOAT));
        LightData data;
        data.screenSize[0] = static_cast<float>(s.width);
        data.screenSize[1] = static_cast<float>(s.height);
        // The same camera position is written out in Screen::Normal, so the two must change
        // together. Fields not set here keep LightData's defaults.
        data.cameraPos[2] = -1.0f;
        ASSERT_TRUE(block->UploadData(&data, sizeof(data), 0));
        ASSERT_TRUE(lightBuffer->UploadData(s.lights.data(), s.lights.size() * sizeof(RTLight), 0));
        const VkDescriptorImageInfo images[2] = {
            {sampler.GetSampler(), depthImage->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {sampler.GetSampler(), still->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        const VkDescriptorBufferInfo buffers[3] = {{block->GetBuffer(), 0, Renderer::kLightDataBufferSize},
                                                   {lightBuffer->GetBuffer(), 0, VK_WHOLE_SIZE},
                                                   {nodes->GetBuffer(), 0, VK_WHOLE_SIZE}};
        // Zeroed so that the members not set below, such as pNext and dstArrayElement, are null or
        // 0.
        VkWriteDescriptorSet writes[5]{};
        // The order matters: the first two entries take images[i], depth and then the zero texel,
        // and the rest take buffers[i - 2], so 13 is the frame block, 16 the lights and 27 the
        // nodes.
        const uint32_t bindings[5] = {2, 4, 13, 16, 27};
        for (int i = 0; i < 5; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = bindings[i];
            writes[i].descriptorCount = 1;
            if (i < 2) {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes[i].pImageInfo = &images[i];
            } else {
                writes[i].descriptorType =
                    i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                writes[i].pBufferInfo = &buffers[i - 2];
            }
        }
        vkUpdateDescriptorSets(context->device, 5, writes, 0, nullptr);
    }

    // Waits for the GPU, so afterwards the reservoirs can be read and Bind can replace the depth
    // image or rewrite the set. The frame must be the one given to the host reference, as it goes
    // into the seed.
    void Run(Renderer::ReSTIR& restir, uint32_t frame, uint32_t lights)
    {
        Renderer::OneTimeCommands commands(context);
        ASSERT_TRUE(commands.Begin("reservoir passes"));
        restir.Dispatch(commands.GetCommandBuffer(), set, frame, lights, 0);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    static std::vector<Reservoir> Read(Renderer::VulkanBuffer& buffer)
    {
        std::vector<Reservoir> out(buffer.GetSize() / sizeof(Reservoir));
        // EXPECT rather than ASSERT, because googletest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(buffer.ReadData(out.data(), buffer.GetSize(), 0));
        return out;
    }

    static void ExpectSame(const std::vector<Reservoir>& gpu, const std::vector<Reservoir>& host, int width)
    {
        // Fatal, so the loop cannot index past the shorter vector.
        ASSERT_EQ(gpu.size(), host.size());
        for (size_t i = 0; i < gpu.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pixel " << i % width << ", " << i / width);
            EXPECT_EQ(gpu[i].selectedLight, host[i].selectedLight);
            EXPECT_EQ(gpu[i].sampleCount, host[i].sampleCount);
            // The tolerance is absolute up to 1 and relative above it: 0.001 for a host value of
            // 0.5, but 0.05 for 50. Light and count are integers and must match exactly.
            EXPECT_NEAR(gpu[i].weightSum, host[i].weightSum, 1e-3f * std::max(1.0f, std::fabs(host[i].weightSum)));
            EXPECT_NEAR(gpu[i].sampleWeight, host[i].sampleWeight,
                        1e-3f * std::max(1.0f, std::fabs(host[i].sampleWeight)));
        }
    }

    // Borrowed from the render system and the renderer, so TearDown does not release these two
    // pointers.
    ECS::RayTracingPass* pass = nullptr;
    Renderer::VulkanContext* context = nullptr;
    Renderer::VulkanOwned<VkDescriptorPool> pool;
    // Belongs to the pool and goes away with it, so it needs no release of its own.
    VkDescriptorSet set = VK_NULL_HANDLE;
    Renderer::VulkanSampler sampler;
    std::unique_ptr<Renderer::VulkanImage> still;
    std::unique_ptr<Renderer::VulkanImage> depthImage;
    std::unique_ptr<Renderer::VulkanBuffer> block;
    std::unique_ptr<Renderer::VulkanBuffer> lightBuffer;
    std::unique_ptr<Renderer::VulkanBuffer> nodes;
};

TEST_F(ReSTIRTest, InitialPassMatchesTheHostAndLeavesTheSkyEmpty)
{
    const Screen screen = TiltedPlane();
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    restir.enabled = true;
    Run(restir, 5, 3);
    const std::vector<Reservoir> gpu = Read(*restir.GetCurrentBuffer());
    // The test sets neither a candidate count nor a bias on restir, so 8 and 0.1 have to agree
    // with what it uses by default.
    ExpectSame(gpu, InitialReference(screen, 8, 0.1f, 5), 8);
    EXPECT_EQ(gpu[9].sampleCount, 3u) << "8 candidates of 3 lights draw 3";
    EXPECT_EQ(gpu[0].sampleCount, 0u) << "sky";
    EXPECT_EQ(gpu[0].weightSum, 0.0f);
}

TEST_F(ReSTIRTest, TemporalPassCapsTheHistory)
{
    const Screen screen = TiltedPlane();
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    ASSERT_TRUE(restir.HasTemporalPipeline());
    restir.enabled = true;
    restir.temporalReuse = true;
    restir.temporalMaxHistory = 20;
    // What last frame left: the buffer that becomes the previous one at the flip.
    std::vector<Reservoir> previous(64);
    for (size_t i = 0; i < previous.size(); ++i) {
        previous[i] = {static_cast<uint32_t>(i % 3), 5.0f, 0.7f, 50};
    }
    ASSERT_TRUE(restir.GetCurrentBuffer()->UploadDataStaged(previous.data(), 64 * sizeof(Reservoir), 0));
    Run(restir, 7, 3);
    // Ask for the current buffer again after Run: the dispatch flips the two, and the one filled
    // above is now the previous one.
    const std::vector<Reservoir> gpu = Read(*restir.GetCurrentBuffer());
    ExpectSame(gpu, TemporalReference(screen, InitialReference(screen, 8, 0.1f, 7), previous, 20, 7), 8);
    // Reservoir 9 is pixel (1, 1), the first one that is neither sky nor on the border.
    EXPECT_EQ(gpu[9].sampleCount, 3u + 20u) << "50 enters as 20";
    EXPECT_EQ(gpu[0].sampleCount, 0u) << "the sky stays empty";
}

TEST_F(ReSTIRTest, SpatialPassMergesTheNeighboursTheTemporalPassLeft)
{
    const Screen screen = TiltedPlane();
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    ASSERT_TRUE(restir.HasSpatialPipeline());
    restir.enabled = true;
    restir.spatialReuse = true;
    restir.spatialNeighbors = 6;
    restir.spatialRadius = 3.0f;
    restir.spatialDepthThreshold = 0.1f;
    restir.spatialNormalThreshold = 0.9f;
    Run(restir, 3, 3);
    const std::vector<Reservoir> initial = InitialReference(screen, 8, 0.1f, 3);
    const std::vector<Reservoir> gpu = Read(*restir.GetCurrentBuffer());
    ExpectSame(gpu, SpatialReference(screen, initial, 6, 3.0f, 0.1f, 0.9f, 3), 8);
    size_t merged = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
        // A larger count than the initial pass gave means at least one neighbour was merged, so
        // this also catches a spatial pass that merely copies its input.
        merged += gpu[i].sampleCount > initial[i].sampleCount ? 1 : 0;
    }
    EXPECT_GT(merged, 20u) << "most pixels found neighbours";
}

TEST_F(ReSTIRTest, NoLightsRecordNothingAndKeepTheBuffers)
{
    const Screen screen = TiltedPlane();
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    restir.enabled = true;
    // The index moves when a dispatch really flips the buffers. The last run has both lights and
    // the enabled flag and must change it, which gives the two equality checks before it their
    // meaning.
    const uint32_t index = restir.GetCurrentIndex();
    Run(restir, 1, 0);
    EXPECT_EQ(restir.GetCurrentIndex(), index);
    restir.enabled = false;
    Run(restir, 2, 3);
    EXPECT_EQ(restir.GetCurrentIndex(), index) << "disabled";
    restir.enabled = true;
    Run(restir, 3, 3);
    EXPECT_NE(restir.GetCurrentIndex(), index);
}

TEST_F(ReSTIRTest, NormalsComeFromTheDepthSoASunOverheadLightsThePlane)
{
    Screen screen;
    for (int i = 0; i < 64; ++i) {
        screen.depth.push_back(0.5f);
    }
    // Its light arrives along the plane's normal turned 45 degrees up: a placeholder normal of (-1, -1, -1)
    // would see it edge on and give every pixel nothing.
    screen.lights.push_back(Light(0, {}, Normalize({0.0f, -1.0f, 1.0f}), 2.0f, {1.0f, 1.0f, 1.0f}));
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    restir.enabled = true;
    Run(restir, 1, 1);
    const std::vector<Reservoir> gpu = Read(*restir.GetCurrentBuffer());
    // Off the edges (where the neighbours run out) the plane's normal is (0, 0, -1): target 2 x 0.7071.
    for (int y = 1; y < 7; ++y) {
        for (int x = 1; x < 7; ++x) {
            const Reservoir& r = gpu[static_cast<size_t>(y * 8 + x)];
            // One light drawn once has weight 2 x 0.7071 / 1, which is also its target, so the
            // sample weight comes out as 1.
            EXPECT_NEAR(r.weightSum, 2.0f * 0.70710678f, 1e-3f) << x << ", " << y;
            EXPECT_NEAR(r.sampleWeight, 1.0f, 1e-3f) << x << ", " << y;
        }
    }
    ExpectSame(gpu, InitialReference(screen, 8, 0.1f, 1), 8);
}

TEST_F(ReSTIRTest, ALargerWindowWritesNothingPastTheReservoirs)
{
    // Made for 8 x 8, then drawn at 16 x 16: pixel (x, y) is reservoir y x 16 + x, and only the 64 the buffer
    // holds are written.
    const Screen screen = TiltedPlane(16, 16);
    Bind(screen);
    Renderer::ReSTIR restir(context);
    ASSERT_TRUE(restir.Initialize(8, 8, pass->GetSetLayout()));
    restir.enabled = true;
    const std::vector<Reservoir> sentinel(64, Reservoir{0xDEADu, -1.0f, -1.0f, 0xBEEFu});
    ASSERT_TRUE(restir.GetCurrentBuffer()->UploadDataStaged(sentinel.data(), 64 * sizeof(Reservoir), 0));
    // The flip swaps the buffers' roles, so both are filled and whichever one the pass writes
    // starts out with the sentinel.
    ASSERT_TRUE(restir.GetPreviousBuffer()->UploadDataStaged(sentinel.data(), 64 * sizeof(Reservoir), 0));
    Run(restir, 2, 3);
    const std::vector<Reservoir> gpu = Read(*restir.GetCurrentBuffer());
    const std::vector<Reservoir> host = InitialReference(screen, 8, 0.1f, 2);
    for (size_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(testing::Message() << "reservoir " << i);
        // The dispatch covers 8 x 8 pixels, but rows are 16 apart. Pixel (3, 2) is reservoir 35
        // and gets written, reservoir 9 would be pixel (9, 0) and keeps its sentinel, and pixel
        // (0, 4) would be 64, past the end. That leaves 32 reservoirs to compare and 32 untouched.
        if (i % 16 < 8) {
            EXPECT_EQ(gpu[i].selectedLight, host[i].selectedLight);
            EXPECT_EQ(gpu[i].sampleCount, host[i].sampleCount);
            EXPECT_NEAR(gpu[i].sampleWeight, host[i].sampleWeight, 1e-3f * std::max(1.0f, host[i].sampleWeight));
        } else {
            EXPECT_EQ(gpu[i].sampleCount, 0xBEEFu) << "outside the groups made for 8 x 8";
        }
    }
    // The reuse passes on the same larger screen stay inside the buffers too.
    restir.temporalReuse = true;
    restir.spatialReuse = true;
    Run(restir, 3, 3);
    Run(restir, 4, 3);
    EXPECT_EQ(Read(*restir.GetCurrentBuffer()).size(), 64u);
}

} // namespace
