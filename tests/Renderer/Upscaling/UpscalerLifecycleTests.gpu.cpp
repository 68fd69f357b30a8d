/*
 * Checks how the built-in upscalers start, refuse to start, resize and shut down. One group of
 * tests runs from a temporary folder with chosen shader files, to pin which files are required,
 * which have a fallback and where they are looked for; the other uses the build's full set.
 * Results are judged by return values, log lines, the output view and the context's count of
 * allocated bytes. LogCapture must exist before the call whose lines are checked. The context is
 * shared, so whatever a test changes in it has to be put back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/Upscaling/DLSSUpscaler.h"
#include "Renderer/Upscaling/FSR2Upscaler.h"
#include "Renderer/Upscaling/UpscalerFixture.h"
#include "Renderer/Upscaling/XeSSUpscaler.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {
namespace {

namespace fs = std::filesystem;

// The first two are enough to start FSR 2; the other three add passes it can run without.
const char* const kAllShaders[] = {"upscale_lanczos.comp.spv", "upscale_cas.comp.spv", "upscale_easu.comp.spv",
                                   "upscale_rcas.comp.spv", "upscale_temporal_accumulate.comp.spv"};

/// Upscalers started from a folder of the test's own, holding only the shader files a case names.
class UpscalerShaderSetTest : public UpscalerTest {
protected:
    void SetUp() override
    {
        UpscalerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fs::create_directories(folder / "shaders");
        // Replaces the build's folder, set by the base's SetUp, so the build's own shaders are out
        // of reach of a relative lookup. The base's TearDown leaves the folder again before the
        // member that owns it is destroyed.
        fs::current_path(folder.Path());
    }

    // Copies compiled shaders from the build into a subfolder of the test's own, replacing files
    // already there. A name the build doesn't have makes copy_file throw, which fails the test.
    void Provide(const std::vector<std::string>& files, const std::string& under = "shaders")
    {
        fs::create_directories(folder / under);
        for (const std::string& file : files) {
            fs::copy_file(fs::path(ORVEK_SHADER_DIR) / file, folder / (under + "/" + file),
                          fs::copy_options::overwrite_existing);
        }
    }

    TempFolder folder;
};

TEST_F(UpscalerShaderSetTest, FSR2WithOnlyLanczosAndCasFallsBackForTheRest)
{
    Provide({"upscale_lanczos.comp.spv", "upscale_cas.comp.spv"});
    LogCapture log;
    Renderer::FSR2Upscaler fsr(Context());
    ASSERT_TRUE(fsr.Initialize(108, 60, 160, 90, 2));
    for (const char* line :
         {"FSR 2: Created upscaler images (160x90)", "FSR 2: EASU shader not found, falling back to Lanczos",
          "FSR 2: RCAS shader not found, falling back to CAS",
          "FSR 2: Temporal accumulation shader not found, temporal reuse disabled",
          "FSR 2: Compute pipelines created (Lanczos + CAS)",
          "FSR 2 (Built-in) upscaler initialized (108x60 -> 160x90)"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
    // False only if all three are absent, so a single pass reported as present fails the check.
    EXPECT_FALSE(fsr.HasEasu() || fsr.HasRcas() || fsr.HasTemporal());
    // The fall-back chain runs.
    const auto colour = Grey(108, 60, [](uint32_t x, uint32_t) { return x < 54 ? 0.0f : 1.0f; });
    const auto motion = Motion(4, 4, 0.0f, 0.0f);
    Dispatch(fsr, Inputs(*colour, motion.get()));
    // The second dispatch starts from whatever state the first one left, so the chain is shown to
    // run more than once.
    Dispatch(fsr, Inputs(*colour, motion.get()));
    const Pixels out = Read(fsr.Chain().outputImage.GetImage(), 160, 90);
    // The step at x = 54 of 108 lands at 80 of 160. Columns 20 and 140 map back to about 13 and
    // 94, far enough from it that neither filtering nor sharpening mixes the two sides.
    EXPECT_LT(out.Red(20, 45), 0.1f);
    EXPECT_GT(out.Red(140, 45), 0.9f);
}

TEST_F(UpscalerShaderSetTest, EveryShaderOfTheFullSetIsUsed)
{
    Provide({std::begin(kAllShaders), std::end(kAllShaders)});
    LogCapture log;
    Renderer::FSR2Upscaler fsr(Context());
    ASSERT_TRUE(fsr.Initialize(108, 60, 160, 90, 2));
    // The last line sums up the passes in use; the same line names Lanczos and CAS alone when the
    // other files are absent.
    for (const char* line :
         {"FSR 2: EASU (edge-adaptive upscale) pipeline created", "FSR 2: RCAS (robust sharpening) pipeline created",
          "FSR 2: Temporal accumulation pipeline created",
          "FSR 2: Compute pipelines created (Lanczos + CAS + EASU + RCAS + Temporal)"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

TEST_F(UpscalerShaderSetTest, WithoutShadersNothingInitialisesAndNothingStaysAllocated)
{
    // The base's depth image is already counted here, so the later comparison sees only what the
    // upscaler did.
    const uint64_t before = Context()->allocatedBytes.load();
    LogCapture log;
    Renderer::FSR2Upscaler fsr(Context());
    EXPECT_FALSE(fsr.Initialize(108, 60, 160, 90, 2));
    EXPECT_TRUE(log.Contains("FSR 2: upscale_lanczos.comp shader not found — compile with: glslangValidator -V "
                             "Engine/shaders/upscale_lanczos.comp -o Engine/shaders/upscale_lanczos.comp.spv"));
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in): Failed to create compute pipelines"));
    // After a failed Initialize the upscaler must look as if it had never been started: no view,
    // no stored size and no memory held.
    EXPECT_EQ(fsr.GetOutputImageView(), VK_NULL_HANDLE);
    EXPECT_EQ(fsr.Chain().displayWidth, 0u);
    EXPECT_EQ(Context()->allocatedBytes.load(), before);
}

TEST_F(UpscalerShaderSetTest, XeSSNeedsItsCasShader)
{
    // EASU and RCAS are provided on purpose: the failure shows that RCAS does not stand in for a
    // missing CAS here.
    Provide({"upscale_lanczos.comp.spv", "upscale_easu.comp.spv", "upscale_rcas.comp.spv"});
    LogCapture log;
    Renderer::XeSSUpscaler xess(Context());
    EXPECT_FALSE(xess.Initialize(108, 60, 160, 90, 2));
    EXPECT_TRUE(log.Contains("XeSS: upscale_cas.comp shader not found — compile with: glslangValidator -V "
                             "Engine/shaders/upscale_cas.comp -o Engine/shaders/upscale_cas.comp.spv"));
    EXPECT_TRUE(log.Contains("XeSS: Failed to create compute pipelines"));
    EXPECT_EQ(xess.GetOutputImageView(), VK_NULL_HANDLE);
}

TEST_F(UpscalerShaderSetTest, AFileThatIsNotSpirvIsPassedOverForTheNextFolder)
{
    // "shaders/" is looked at first; its broken files give way to "Engine/shaders/".
    folder.WriteFile("shaders/upscale_lanczos.comp.spv", "");
    // 17 bytes, which can't be a whole number of 4-byte SPIR-V words.
    folder.WriteFile("shaders/upscale_cas.comp.spv", "not SPIR-V at all");
    Provide({"upscale_lanczos.comp.spv", "upscale_cas.comp.spv"}, "Engine/shaders");
    Renderer::DLSSUpscaler dlss(Context());
    // Succeeds only if both broken files were passed over, since this chain needs Lanczos and CAS.
    EXPECT_TRUE(dlss.Initialize(108, 60, 160, 90, 2));
    Renderer::XeSSUpscaler xess(Context());
    // 64 bytes are a whole number of words, but the first one is not the SPIR-V magic number, so
    // length alone must not be enough. The Lanczos file in the same folder is still good, which
    // leaves CAS as the reason for the failure.
    folder.WriteFile("Engine/shaders/upscale_cas.comp.spv", std::string(64, '\0'));
    EXPECT_FALSE(xess.Initialize(108, 60, 160, 90, 2)) << "no loadable CAS shader is left";
}

// Adds nothing to the base but a suite name; these tests run from the build's folder with all its
// shaders.
class UpscalerLifecycleTest : public UpscalerTest {};

TEST_F(UpscalerLifecycleTest, ShutdownReturnsEveryByteAndTheUpscalerStartsAgain)
{
    const uint64_t before = Context()->allocatedBytes.load();
    for (const uint32_t type : {1u, 2u, 3u}) {
        SCOPED_TRACE(type);
        auto upscaler = Renderer::MakeUpscaler(static_cast<Renderer::UpscalerType>(type), Context());
        ASSERT_TRUE(upscaler->Initialize(108, 60, 160, 90, 2));
        // A lower bound, as the driver may round sizes up: one 160 x 90 image at 8 bytes a pixel
        // is 115200 bytes, so 460800 are expected for type 1 and 230400 for the others.
        const uint64_t images = type == 1 ? 4 : 2;
        EXPECT_GE(Context()->allocatedBytes.load() - before, images * 160 * 90 * 8);
        EXPECT_TRUE(upscaler->Initialize(54, 30, 80, 45, 2)) << "a second call changes nothing";
        EXPECT_NE(upscaler->GetOutputImageView(), VK_NULL_HANDLE);
        upscaler->Shutdown();
        EXPECT_EQ(Context()->allocatedBytes.load(), before);
        EXPECT_EQ(upscaler->GetOutputImageView(), VK_NULL_HANDLE);
        // A second Shutdown finds nothing left to release and must not stop the next Initialize
        // from working.
        upscaler->Shutdown();
        EXPECT_TRUE(upscaler->Initialize(108, 60, 160, 90, 2));
        EXPECT_NE(upscaler->GetOutputImageView(), VK_NULL_HANDLE);
        // Destroyed while still initialised, without a Shutdown first.
        upscaler.reset();
        EXPECT_EQ(Context()->allocatedBytes.load(), before) << "the destructor releases as Shutdown does";
    }
}

TEST_F(UpscalerLifecycleTest, ResizeStartsAgainOnlyForNewSizes)
{
    Renderer::FSR2Upscaler fsr(Context());
    ASSERT_TRUE(fsr.Initialize(108, 60, 160, 90, 0));
    const VkImageView first = fsr.GetOutputImageView();
    // Captured only after the first Initialize, so the count of zero below speaks of Resize alone.
    LogCapture log;
    fsr.Resize(108, 60, 160, 90);
    EXPECT_EQ(fsr.GetOutputImageView(), first);
    EXPECT_EQ(log.Count("upscaler initialized"), 0u);
    // Only the render size differs; the display size is the same, and that is still enough to
    // start again.
    fsr.Resize(124, 70, 160, 90);
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in) upscaler initialized (124x70 -> 160x90)"));
    EXPECT_EQ(fsr.Chain().renderWidth, 124u);
    // Compared with null and not with first, because Vulkan may give a new view the same handle
    // value as a destroyed one.
    EXPECT_NE(fsr.GetOutputImageView(), VK_NULL_HANDLE);
}

TEST_F(UpscalerLifecycleTest, AZeroSizeIsRefusedBeforeAnyVulkanCall)
{
    struct Case {
        uint32_t renderWidth, renderHeight, displayWidth, displayHeight;
    };
    // The last two cases have a single zero, once in the display height and once in the render
    // width: one is enough for a refusal.
    const Case cases[] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {108, 60, 160, 0}, {0, 60, 160, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.renderWidth << "x" << c.renderHeight << " -> " << c.displayWidth << "x" << c.displayHeight);
        for (const uint32_t type : {1u, 2u, 3u}) {
            LogCapture log;
            auto upscaler = Renderer::MakeUpscaler(static_cast<Renderer::UpscalerType>(type), Context());
            EXPECT_FALSE(upscaler->Initialize(c.renderWidth, c.renderHeight, c.displayWidth, c.displayHeight, 2));
            // Matched from the colon on, so the same check fits each upscaler's own name in front
            // of it.
            EXPECT_TRUE(log.Contains(": Failed to create intermediate image"));
            EXPECT_TRUE(log.Contains(": Failed to create images"));
            EXPECT_EQ(upscaler->GetOutputImageView(), VK_NULL_HANDLE);
        }
    }
}

TEST_F(UpscalerLifecycleTest, DLSSRunsOnlyOnNvidiaAndXeSSNamesTheVendor)
{
    EXPECT_FALSE(Renderer::DLSSUpscaler(nullptr).IsSupported());
    EXPECT_FALSE(Renderer::XeSSUpscaler(nullptr).Initialize(108, 60, 160, 90, 2)) << "no context";
    // Kept because the loop below overwrites the vendor in the shared context, where later tests
    // would see it. The loop uses EXPECT throughout: an ASSERT could return before the value is
    // restored.
    const uint32_t vendor = Context()->deviceProperties.vendorID;
    struct Case {
        uint32_t vendor;
        bool dlss;
        const char* xessTail;
    };
    const Case cases[] = {
        {0x10DE, true, "] [non-Intel GPU]"},
        {0x8086, false, "] [Intel GPU detected]"},
        {0x1002, false, "] [non-Intel GPU]"},
        {vendor, vendor == 0x10DE, vendor == 0x8086 ? "] [Intel GPU detected]" : "] [non-Intel GPU]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        Context()->deviceProperties.vendorID = c.vendor;
        // The answer follows the vendor ID in the context, so the cases can be tried on any GPU.
        EXPECT_EQ(Renderer::DLSSUpscaler(Context()).IsSupported(), c.dlss);
        LogCapture log;
        Renderer::XeSSUpscaler xess(Context());
        EXPECT_TRUE(xess.Initialize(108, 60, 160, 90, 2));
        EXPECT_TRUE(log.Contains(std::string("XeSS upscaler initialized (108x60 -> 160x90) [built-in Lanczos + CAS") +
                                 c.xessTail));
    }
    Context()->deviceProperties.vendorID = vendor;
    // Initialize does not ask IsSupported: the DLSS chain runs here too.
    LogCapture log;
    Renderer::DLSSUpscaler dlss(Context());
    EXPECT_TRUE(dlss.Initialize(108, 60, 160, 90, 2));
    // Both lines name Lanczos and CAS: the chain that starts is the built-in one.
    EXPECT_TRUE(log.Contains("DLSS: Compute pipelines created (Lanczos + CAS fallback)"));
    EXPECT_TRUE(log.Contains("DLSS upscaler initialized (108x60 -> 160x90) [built-in Lanczos + CAS]"));
}

} // namespace
} // namespace Orvek::Testing
