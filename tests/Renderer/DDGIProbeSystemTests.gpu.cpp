/*
 * Runs DDGIProbeSystem on a real device and compares the images it writes with values worked out
 * on the CPU. Frame describes the input, Record submits it and waits, Atlas reads an atlas back as
 * floats, and Texel picks the value of one probe in one direction. Most scenes are a small room of
 * probes with an optional closed box. The CPU side repeats the atlas layout and the probe
 * numbering in literal numbers, so these must change together with SmallConfig.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Renderer/ComputeReadback.h"
#include "Renderer/DDGIProbeSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek::Renderer;
using Orvek::Math::Matrix4;
using Orvek::Math::Vector3;
using Orvek::Math::Vector4;

/// 4 x 2 x 4 probes 4 apart from the origin, in a 32^3 grid of 16 units: a probe at each corner of the
/// room (0..12, 0..4, 0..12) with the grid's far half empty.
DDGIConfig SmallConfig(float hysteresis)
{
    // Voxels are 16 / 32 = 0.5 units wide. The 4 * 2 * 4 = 32 probes are laid out six tiles to an
    // atlas row, a number that Texel and the sample test repeat, as they do the tile size of 8 and
    // the spacing of 4.
    DDGIConfig config;
    config.probeCountX = 4;
    config.probeCountY = 2;
    config.probeCountZ = 4;
    config.probeSpacing = 4.0f;
    config.gridOrigin = {0.0f, 0.0f, 0.0f};
    config.voxelResolution = 32;
    config.voxelExtent = 16.0f;
    config.raysPerProbe = 64;
    config.hysteresis = hysteresis;
    config.octahedralSize = 8;
    return config;
}

/// The twelve triangles of a closed box, three xyzw corners each.
void AddBox(std::vector<float>& out, const Vector3& centre, float half)
{
    // Each face lists its corners around the outline, so cutting along the first and third corner
    // gives two triangles that fill it. The winding is not uniform: both z faces turn towards +z,
    // so a box suits only uses that ignore winding.
    const Vector3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    for (const auto& face : faces) {
        const int order[6] = {face[0], face[1], face[2], face[0], face[2], face[3]};
        for (int corner : order) {
            // The fourth float is padding to xyzw. One box appends 6 faces * 6 corners * 4 floats
            // = 144 floats.
            out.insert(out.end(), {centre.x + c[corner].x * half, centre.y + c[corner].y * half,
                                   centre.z + c[corner].z * half, 1.0f});
        }
    }
}

/// Direction to octahedral tile coordinates in [-1, 1] (upper hemisphere inside, lower folded out).
std::pair<float, float> OctEncode(Vector3 n)
{
    // Dividing by the sum of absolute values projects the direction onto an octahedron, so n need
    // not have unit length but must not be zero.
    const float l1 = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
    float u = n.x / l1, v = n.y / l1;
    if (n.z / l1 < 0.0f) {
        // Both folded values are computed before either is stored, as each needs the other's
        // unfolded one. Zero counts as positive: (0, 0, -1) starts at (0, 0) and folds to the
        // corner (1, 1).
        const float fu = (1.0f - std::fabs(v)) * (u >= 0.0f ? 1.0f : -1.0f);
        const float fv = (1.0f - std::fabs(u)) * (v >= 0.0f ? 1.0f : -1.0f);
        u = fu;
        v = fv;
    }
    return {u, v};
}

class DDGIProbeSystemTest : public Orvek::Testing::VulkanTest {
protected:
    // Returns after the GPU has finished, so images and buffers can be read straight away. A
    // failed ASSERT here ends this helper, not the calling test.
    void Record(DDGIProbeSystem& ddgi, DDGIFrame frame)
    {
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("ddgi test"));
        ddgi.Voxelize(commands.GetCommandBuffer(), frame);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    // A channel is a 2-byte half, hence channels * 2 bytes a texel. The result is empty when the
    // read-back fails.
    std::vector<float> Atlas(DDGIProbeSystem& ddgi, VulkanImage* image, uint32_t channels)
    {
        return Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(Context(), image->GetImage(),
                                                                               ddgi.GetAtlasLayout(), image->GetWidth(),
                                                                               image->GetHeight(), 1, channels * 2));
    }

    /// The rgb of probe's texel in direction of the irradiance atlas (as read back).
    static Vector3 Texel(const std::vector<float>& atlas, uint32_t width, uint32_t probe, const Vector3& direction)
    {
        // Scales [-1, 1] to the 8 texels of a tile, and the clamp catches the upper edge.
        // Direction (0, 1, 0) encodes to (0, 1), giving tx = 4 and ty = 8, clamped to 7; for probe
        // 5 that is atlas texel (5 * 8 + 4, 7) = (44, 7).
        const auto [u, v] = OctEncode(direction);
        const int tx = std::clamp(static_cast<int>((u * 0.5f + 0.5f) * 8.0f), 0, 7);
        const int ty = std::clamp(static_cast<int>((v * 0.5f + 0.5f) * 8.0f), 0, 7);
        const int x = static_cast<int>((probe % 6) * 8) + tx, y = static_cast<int>((probe / 6) * 8) + ty;
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {atlas[i], atlas[i + 1], atlas[i + 2]};
    }

    // Keeps just the pointer to the triangles, so the vector has to live until Record returns.
    // Screen size and views stay at their defaults; tests of the sample pass fill them in.
    static DDGIFrame Frame(uint64_t serial, const std::vector<float>* triangles)
    {
        DDGIFrame frame;
        frame.frameSerial = serial;
        // Alternates between 0 and 1. Serial 1 gives 1, the index under which the box test reads
        // its voxel statistics.
        frame.frame = static_cast<uint32_t>(serial % 2);
        frame.triangles = triangles;
        frame.sunDirection = {0.0f, -1.0f, 0.0f}; // straight down
        frame.sunColor = {1.0f, 1.0f, 1.0f};
        frame.sunIntensity = 4.0f;
        return frame;
    }

    // A member, so the working directory is the compiled shaders' parent before a test body
    // initialises the system, and stays so until the fixture is destroyed.
    Orvek::Testing::CompiledShadersScope shaders;
};

TEST_F(DDGIProbeSystemTest, ABoxMarksItsSurfaceVoxelsAndLeavesOpenSpaceEmpty)
{
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(SmallConfig(0.0f)));
    std::vector<float> triangles;
    // The box spans 5 to 11 on each axis, which is voxels 10 to 21, twelve a side.
    AddBox(triangles, {8.0f, 8.0f, 8.0f}, 3.0f);
    Record(ddgi, Frame(1, &triangles));
    ASSERT_TRUE(ddgi.HasPipelines());
    EXPECT_EQ(ddgi.GetVoxelLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    const std::vector<float> voxels = Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(
        Context(), ddgi.GetVoxelGrid()->GetImage(), ddgi.GetVoxelLayout(), 32, 32, 32, 2));
    ASSERT_EQ(voxels.size(), 32u * 32u * 32u);
    auto at = [&](const Vector3& p) { // voxels are half a unit
        // Doubling and truncating gives the voxel: 5.1 falls in voxel 10 and 10.9 in voxel 21, the
        // outermost layers inside the box.
        const int x = static_cast<int>(p.x * 2.0f), y = static_cast<int>(p.y * 2.0f), z = static_cast<int>(p.z * 2.0f);
        return voxels[(static_cast<size_t>(z) * 32 + y) * 32 + x];
    };
    for (const Vector3& wall : {Vector3{5.1f, 8.2f, 8.3f}, Vector3{10.9f, 7.1f, 9.4f}, Vector3{8.2f, 5.05f, 6.6f},
                                Vector3{7.3f, 10.95f, 8.8f}, Vector3{6.1f, 9.1f, 5.1f}, Vector3{9.6f, 6.2f, 10.9f}}) {
        EXPECT_EQ(at(wall), 1.0f) << "wall at " << wall.x << "," << wall.y << "," << wall.z;
    }
    // The first two points lie inside the hollow box and the others outside it, so neither a
    // filled box nor a smeared wall would pass.
    for (const Vector3& open : {Vector3{8.2f, 8.2f, 8.2f}, Vector3{6.6f, 8.3f, 8.1f}, Vector3{1.2f, 1.3f, 1.1f},
                                Vector3{14.3f, 14.2f, 2.1f}, Vector3{8.1f, 12.3f, 8.1f}}) {
        EXPECT_EQ(at(open), 0.0f) << "open at " << open.x << "," << open.y << "," << open.z;
    }
    // The second counter is triangles, 6 faces * 2 = 12. The first must exceed 6 * 12 * 12 = 864.
    uint32_t stats[2] = {};
    ASSERT_TRUE(ddgi.GetVoxelStats(1)->ReadData(stats, sizeof(stats), 0));
    EXPECT_EQ(stats[1], 12u) << "every triangle read";
    EXPECT_GT(stats[0], 6u * 12u * 12u) << "each face covers at least its 12 x 12 voxels";

    // The next voxelisation starts from an empty grid.
    std::vector<float> none;
    // Serial 30 is the next one at which voxelisation is due; with serial 2 the grid would still
    // show the box.
    Record(ddgi, Frame(30, &none));
    const std::vector<float> cleared = Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(
        Context(), ddgi.GetVoxelGrid()->GetImage(), ddgi.GetVoxelLayout(), 32, 32, 32, 2));
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(DDGIProbeSystemTest, ProbesInAClosedBoxAreDarkAndProbesInTheOpenSeeTheSky)
{
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(SmallConfig(0.0f)));
    std::vector<float> triangles;
    // Spans 2.5 to 5.5, so it encloses the probe at (4, 4, 4) and leaves the neighbours at 0 and 8
    // outside.
    AddBox(triangles, {4.0f, 4.0f, 4.0f}, 1.5f); // around probe (1, 1, 1)
    Record(ddgi, Frame(1, &triangles));
    const uint32_t width = ddgi.GetIrradianceAtlas()->GetWidth();
    const std::vector<float> atlas = Atlas(ddgi, ddgi.GetIrradianceAtlas(), 4);
    ASSERT_FALSE(atlas.empty());
    // A probe's index is x + y * 4 + z * 8: the boxed one is 13, and the open one is 31 at the far
    // corner (12, 4, 12).
    const uint32_t boxed = 1 + 1 * 4 + 1 * 8, open = 3 + 1 * 4 + 3 * 8;
    // The last two directions have negative z and so also read the folded part of the tile.
    for (const Vector3& direction :
         {Vector3{0, 1, 0}, Vector3{0, -1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, -1}, Vector3{0.6f, 0.64f, -0.48f}}) {
        const Vector3 dark = Texel(atlas, width, boxed, direction);
        EXPECT_LT(dark.x + dark.y + dark.z, 1e-3f) << "inside the box";
    }
    // The sun shines straight down, so it adds to the texel facing up but not to the one facing
    // down, which still gets light from the sky.
    const Vector3 up = Texel(atlas, width, open, {0.0f, 1.0f, 0.0f});
    const Vector3 side = Texel(atlas, width, open, {1.0f, 0.0f, 0.0f});
    const Vector3 down = Texel(atlas, width, open, {0.0f, -1.0f, 0.0f});
    EXPECT_GT(down.z, 0.3f) << "open sky";
    EXPECT_GT(up.x, side.x + 1.0f) << "brighter towards the sun";
    // The small allowance lets side and down be equal, as neither faces the sun.
    EXPECT_GT(side.x, down.x - 1e-3f);
}

TEST_F(DDGIProbeSystemTest, EachUpdateMovesATexelByOneMinusTheHysteresis)
{
    // With a hysteresis of 0 a single update lands on the final value, which then serves as the
    // target for the blended system.
    DDGIProbeSystem exact(Context());
    ASSERT_TRUE(exact.Initialize(SmallConfig(0.0f)));
    std::vector<float> none;
    Record(exact, Frame(1, &none));
    const uint32_t width = exact.GetIrradianceAtlas()->GetWidth();
    const Vector3 target = Texel(Atlas(exact, exact.GetIrradianceAtlas(), 4), width, 5, {0.0f, 1.0f, 0.0f});
    // A target near zero would let the comparisons below pass without showing any blending.
    ASSERT_GT(target.x, 1.0f);

    constexpr float kHysteresis = 0.75f;
    DDGIProbeSystem blended(Context());
    ASSERT_TRUE(blended.Initialize(SmallConfig(kHysteresis)));
    for (uint32_t n = 1; n <= 3; ++n) {
        Record(blended, Frame(n, &none));
        const Vector3 value = Texel(Atlas(blended, blended.GetIrradianceAtlas(), 4), width, 5, {0.0f, 1.0f, 0.0f});
        // Starting from black, n updates leave 0.75^n of the way to go: the value is 0.25, 0.4375
        // and then about 0.578 of the target. This needs the same target in each update, which the
        // empty scene and the fixed sun provide.
        const float expected = target.x * (1.0f - std::pow(kHysteresis, static_cast<float>(n)));
        EXPECT_NEAR(value.x, expected, 5e-3f * target.x) << "update " << n;
    }
}

TEST_F(DDGIProbeSystemTest, TheFirstCallVoxelisesAndThenEveryThirtiethFrame)
{
    Orvek::Testing::LogCapture log;
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(SmallConfig(0.9f)));
    std::vector<float> none;
    std::vector<uint64_t> voxelised;
    // Starting at 7, which is no multiple of 30, tells the first-call rule apart from the periodic
    // one.
    for (uint64_t serial = 7; serial <= 61; ++serial) {
        const size_t before = log.Count("DDGI: voxelized scene (1563 workgroups dispatched)");
        // Asked before Record, because recording the first voxelisation changes the answer for the
        // serials that follow.
        EXPECT_EQ(ddgi.IsVoxelizeDue(serial), serial == 7 || serial % 30 == 0) << serial;
        Record(ddgi, Frame(serial, &none));
        if (log.Count("DDGI: voxelized scene (1563 workgroups dispatched)") > before) {
            voxelised.push_back(serial);
        }
    }
    // The period follows the serial itself and is not counted from the first run, which would give
    // 37 instead of 30.
    EXPECT_EQ(voxelised, (std::vector<uint64_t>{7, 30, 60}));
}

TEST_F(DDGIProbeSystemTest, TheSamplePassEqualsACpuBlendOfTheProbes)
{
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(SmallConfig(0.0f)));
    constexpr uint32_t kW = 12, kH = 8;
    RenderCamera camera;
    camera.SetPerspective(70.0f, 1.5f, 0.5f, 60.0f);
    camera.SetLookAt({6.0f, 3.0f, 16.0f}, {6.0f, 2.0f, 4.0f}, {0.0f, 1.0f, 0.0f});
    const Matrix4 inverse = camera.GetViewProjectionMatrix().Inverse();

    // A synthetic depth image: depths of a wall through the room, one sky pixel; normals facing the camera
    // or up.
    std::vector<float> depth(kW * kH), normals(kW * kH * 4, 0.0f);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            // x + y reaches at most 11 + 7 = 18, so depths stay between 0.92 and 0.974, short of
            // the 1.0 that marks sky.
            depth[y * kW + x] = 0.92f + 0.003f * static_cast<float>(x + y);
            float* n = &normals[(y * kW + x) * 4];
            if ((x + y) % 2 == 0) {
                n[2] = 1.0f;
            } else {
                n[1] = 1.0f;
            }
        }
    }
    // Pixel (3, 0) becomes the sky pixel.
    depth[3] = 1.0f;
    VulkanImage depthImage(Context()), normalImage(Context());
    ASSERT_TRUE(depthImage.CreateFromData(depth.data(), kW, kH, 4, VK_FORMAT_R32_SFLOAT));
    ASSERT_TRUE(normalImage.CreateFromData(normals.data(), kW, kH, 16, VK_FORMAT_R32G32B32A32_SFLOAT));

    std::vector<float> triangles;
    // Spans 6.8 to 9.2 in x and 2.8 to 5.2 in y and z, around the probe at (8, 4, 4).
    AddBox(triangles, {8.0f, 4.0f, 4.0f}, 1.2f); // shuts probe (2, 1, 1) in
    DDGIFrame frame = Frame(1, &triangles);
    frame.inverseViewProjection = inverse;
    frame.width = kW;
    frame.height = kH;
    frame.depthView = depthImage.GetView();
    frame.normalView = normalImage.GetView();
    Record(ddgi, frame);
    ASSERT_NE(ddgi.GetScreenIrradiance(), nullptr);

    const uint32_t atlasWidth = ddgi.GetIrradianceAtlas()->GetWidth();
    const std::vector<float> irradiance = Atlas(ddgi, ddgi.GetIrradianceAtlas(), 4);
    const std::vector<float> moments = Atlas(ddgi, ddgi.GetDepthAtlas(), 2);
    const std::vector<float> screen = Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(
        Context(), ddgi.GetScreenIrradiance()->GetImage(), ddgi.GetScreenLayout(), kW, kH, 1, 8));
    ASSERT_EQ(screen.size(), kW * kH * 4);

    // The same lookup as Texel, but with two channels a texel: the mean distance seen in that
    // direction and the mean of its square.
    auto momentsOf = [&](uint32_t probe, const Vector3& direction) {
        const auto [u, v] = OctEncode(direction);
        const int tx = std::clamp(static_cast<int>((u * 0.5f + 0.5f) * 8.0f), 0, 7);
        const int ty = std::clamp(static_cast<int>((v * 0.5f + 0.5f) * 8.0f), 0, 7);
        const size_t i = (static_cast<size_t>((probe / 6) * 8 + ty) * atlasWidth + (probe % 6) * 8 + tx) * 2;
        return std::pair<float, float>{moments[i], moments[i + 1]};
    };
    size_t darkened = 0;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const float* got = &screen[(y * kW + x) * 4];
            const float d = depth[y * kW + x];
            if (d >= 1.0f) {
                EXPECT_EQ(got[0], 0.0f) << "sky pixel";
                continue;
            }
            // Takes the pixel's centre to clip space and back to the world; pixel 0 of 12 gives
            // 0.5 / 12 * 2 - 1, about -0.917. Depth goes in unchanged because Vulkan's range is
            // already 0 to 1.
            const Vector4 h = inverse * Vector4((x + 0.5f) / kW * 2.0f - 1.0f, (y + 0.5f) / kH * 2.0f - 1.0f, d, 1.0f);
            const Vector3 p{h.x / h.w, h.y / h.w, h.z / h.w};
            const Vector3 normal{normals[(y * kW + x) * 4], normals[(y * kW + x) * 4 + 1],
                                 normals[(y * kW + x) * 4 + 2]};
            // The highest probe index on each axis of the 4 x 2 x 4 grid.
            const int last[3] = {3, 1, 3};
            const float g[3] = {p.x / 4.0f, p.y / 4.0f, p.z / 4.0f};
            int base[3];
            float alpha[3];
            for (int a = 0; a < 3; ++a) {
                // The lower probe stops one short of the last, so it still has an upper neighbour.
                // A point at x = 13 gives 3.25, base 2 and alpha 1.25 clamped to 1, so the last
                // probe takes the full weight.
                base[a] = std::clamp(static_cast<int>(std::floor(g[a])), 0, last[a] - 1);
                alpha[a] = std::clamp(g[a] - static_cast<float>(base[a]), 0.0f, 1.0f);
            }
            Vector3 sum;
            float weights = 0.0f;
            for (int corner = 0; corner < 8; ++corner) {
                // Bits 0, 1 and 2 of corner select the upper probe in x, y and z; corner 5 is
                // upper in x and z. Before the visibility test the eight weights add up to 1.
                const int o[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
                float w = 1.0f;
                int cell[3];
                for (int a = 0; a < 3; ++a) {
                    cell[a] = std::min(base[a] + o[a], last[a]);
                    w *= o[a] != 0 ? alpha[a] : 1.0f - alpha[a];
                }
                const uint32_t probe = static_cast<uint32_t>(cell[0] + cell[1] * 4 + cell[2] * 8);
                const Vector3 to{p.x - cell[0] * 4.0f, p.y - cell[1] * 4.0f, p.z - cell[2] * 4.0f};
                const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
                const auto [mean, square] = momentsOf(probe, {to.x / distance, to.y / distance, to.z / distance});
                // Chebyshev's bound on how likely the point is to be visible, applied only beyond
                // the mean distance. With mean 2, square 4.25 and distance 3 the variance is 0.25
                // and the weight is multiplied by 0.25 / (0.25 + 1) = 0.2.
                if (distance > mean) {
                    const float variance = std::fabs(square - mean * mean);
                    w *= variance / std::max(variance + (distance - mean) * (distance - mean), 1e-6f);
                    darkened += w < 1e-3f ? 1 : 0;
                }
                // Irradiance is looked up along the surface normal, whereas the moments above use
                // the direction from probe to point.
                const Vector3 e = Texel(irradiance, atlasWidth, probe, normal);
                sum = {sum.x + w * e.x, sum.y + w * e.y, sum.z + w * e.z};
                weights += w;
            }
            // Dividing by the remaining weight keeps a hidden probe from darkening the pixel; if
            // hardly any weight is left the result is 0.
            const float expected = weights > 1e-6f ? sum.x / weights : 0.0f;
            EXPECT_NEAR(got[0], expected, 0.01f + 0.01f * expected) << "pixel " << x << "," << y;
        }
    }
    EXPECT_GT(darkened, 0u) << "some pixel saw a probe behind the box";
}

TEST_F(DDGIProbeSystemTest, AResizeMakesTheScreenImageAgainAndRebindsIt)
{
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(SmallConfig(0.5f)));
    // A depth of 0.95 everywhere means no pixel counts as sky, so the whole screen image gets a
    // computed value.
    std::vector<float> depth(16 * 12, 0.95f), normals(16 * 12 * 4, 0.0f);
    for (size_t i = 0; i < 16 * 12; ++i) {
        normals[i * 4 + 1] = 1.0f;
    }
    VulkanImage depthImage(Context()), normalImage(Context());
    ASSERT_TRUE(depthImage.CreateFromData(depth.data(), 16, 12, 4, VK_FORMAT_R32_SFLOAT));
    ASSERT_TRUE(normalImage.CreateFromData(normals.data(), 16, 12, 16, VK_FORMAT_R32G32B32A32_SFLOAT));
    RenderCamera camera;
    camera.SetPerspective(60.0f, 4.0f / 3.0f, 0.5f, 60.0f);
    camera.SetLookAt({6.0f, 2.0f, 14.0f}, {6.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    std::vector<float> none;
    // Covers a first image, a larger one, none at all, and a new one after none. The depth and
    // normal images keep their 16 x 12 texels throughout.
    const struct {
        uint32_t width, height;
    } sizes[] = {{8, 8}, {16, 12}, {0, 0}, {12, 6}};
    uint32_t serial = 1;
    for (const auto& size : sizes) {
        DDGIFrame frame = Frame(serial++, &none);
        frame.inverseViewProjection = camera.GetViewProjectionMatrix().Inverse();
        frame.width = size.width;
        frame.height = size.height;
        frame.depthView = depthImage.GetView();
        frame.normalView = normalImage.GetView();
        // The size without a screen comes with serial 3, which is neither the first call nor a
        // multiple of 30, so no voxelisation adds to the count.
        const uint32_t before = ddgi.GetDispatchCount();
        Record(ddgi, frame);
        if (size.width == 0) {
            EXPECT_EQ(ddgi.GetScreenIrradiance(), nullptr) << "no screen, no image";
            EXPECT_EQ(ddgi.GetDispatchCount(), before + 1) << "only the probe update";
            continue;
        }
        ASSERT_NE(ddgi.GetScreenIrradiance(), nullptr);
        EXPECT_EQ(ddgi.GetScreenIrradiance()->GetWidth(), size.width);
        EXPECT_EQ(ddgi.GetScreenIrradiance()->GetHeight(), size.height);
        const std::vector<float> screen = Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(
            Context(), ddgi.GetScreenIrradiance()->GetImage(), ddgi.GetScreenLayout(), size.width, size.height, 1, 8));
        // Alpha is read in the first and the last texel, which shows that the dispatch reached
        // both ends of the new size; for 8 x 8 the last index is 63 * 4 + 3 = 255.
        EXPECT_EQ(screen[3], 1.0f) << size.width << "x" << size.height << ": the new image was written";
        EXPECT_EQ(screen[(size.width * size.height - 1) * 4 + 3], 1.0f);
    }
}

TEST_F(DDGIProbeSystemTest, TheDefaultConfigurationRuns)
{
    Orvek::Testing::LogCapture log;
    DDGIProbeSystem ddgi(Context());
    ASSERT_TRUE(ddgi.Initialize(DDGIConfig{}));
    // 64^3 voxels of 2 bytes are 524288 bytes, or 0.5 MB. The 8 * 4 * 8 = 256 probes form 16 x 16
    // tiles of 8 texels, hence 128 x 128.
    EXPECT_EQ(log.Count("DDGI: created 64x64x64 voxel SDF (0.5 MB)"), 1u);
    EXPECT_EQ(log.Count("DDGI: created irradiance atlas 128x128 (256 probes, 8x8 oct)"), 1u);
    EXPECT_EQ(log.Count("DDGI: created depth atlas 128x128 (256 probes, 8x8 oct)"), 1u);
    EXPECT_EQ(log.Count("DDGI initialized: 8x4x8 probes (spacing 4.0), voxel grid 64^3 (extent 50.0), 64 rays/probe, "
                        "amort 1/8"),
              1u);
    EXPECT_TRUE(ddgi.Initialize(SmallConfig(0.0f))) << "a second call changes nothing";
    // Still the default count and not the 4 of SmallConfig, so the second call returned true
    // without taking over its configuration.
    EXPECT_EQ(ddgi.GetConfig().probeCountX, 8);
    std::vector<float> triangles;
    AddBox(triangles, {0.0f, 2.0f, 0.0f}, 1.0f);
    Record(ddgi, Frame(1, &triangles));
    EXPECT_EQ(ddgi.GetDispatchCount(), 2u) << "voxelisation and probe update; no screen";
}

} // namespace
