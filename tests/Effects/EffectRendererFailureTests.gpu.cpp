/*
 * Provokes failures in the effect renderers and checks that each one is reported in the log with
 * the renderer's own text. The first test walks a table of shader pairs and, for each, withholds a
 * built-in shader, asks for a pipeline that cannot be built and reloads from broken sources. The
 * second starts the whole effects pass with and without shaders and checks the order of its log
 * lines, and the third covers the sprite renderer's optional lit pair. All of them borrow the
 * renderer and the set layout from the fixture's render system, and end by requiring that no new
 * validation errors appeared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/FluidRenderer.h"
#include "Effects/ParticleRenderer.h"
#include "Effects/SpriteBatchRenderer.h"
#include "Effects/VegetationRenderers.h"
#include "Effects/WeatherRenderer.h"
#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;
namespace fs = std::filesystem;

/// One shader pair of an effect renderer and what its failures say.
struct FailureCase {
    const char* label;
    // Returns a renderer that is not initialized yet, so that each attempt can start from a fresh
    // one.
    std::function<std::unique_ptr<Effects::EffectRenderer>()> make;
    // The two file names serve both as the key under which the built-in shader is withheld and as
    // the name of the source file that BreakSource overwrites.
    const char* vertexFile;
    const char* fragmentFile;
    const char* missingVertex;   ///< logged when the built-in vertex shader is missing
    const char* missingFragment; ///< logged when the built-in fragment shader is missing
    const char* pipeline;        ///< logged when the pair's pipeline cannot be built
    const char* brokenVertex;    ///< logged when the vertex source does not compile
    const char* brokenFragment;  ///< logged when the fragment source does not compile
    bool required;               ///< a missing shader fails Initialize
};

// Returns the base type, so that one std::function signature fits every renderer in the table.
template <typename T>
std::unique_ptr<Effects::EffectRenderer> Make()
{
    return std::make_unique<T>();
}

// Weather and particle use the same two shader files and differ only in the logged text, so the
// prefix in each message matters. SpriteBatchRenderer has two rows because it owns two pairs; only
// its lit pair is optional.
const FailureCase kCases[] = {
    {"weather", Make<Effects::WeatherRenderer>, "particle.vert", "particle.frag",
     "WeatherRenderer: Failed to load particle vertex shader",
     "WeatherRenderer: Failed to load particle fragment shader", "WeatherRenderer: Failed to create particle pipeline",
     "WeatherRenderer: particle.vert compilation failed", "WeatherRenderer: particle.frag compilation failed", true},
    {"particle", Make<Effects::ParticleRenderer>, "particle.vert", "particle.frag",
     "ParticleRenderer: Failed to load particle vertex shader",
     "ParticleRenderer: Failed to load particle fragment shader",
     "ParticleRenderer: Failed to create particle pipeline", "ParticleRenderer: particle.vert compilation failed",
     "ParticleRenderer: particle.frag compilation failed", true},
    {"fluid", Make<Effects::FluidRenderer>, "fluid.vert", "fluid.frag", "FluidRenderer: Failed to load vertex shader",
     "FluidRenderer: Failed to load fragment shader", "FluidRenderer: Failed to create pipeline",
     "FluidRenderer: vertex shader compilation failed", "FluidRenderer: fragment shader compilation failed", true},
    {"grass", Make<Effects::GrassRenderer>, "grass.vert", "grass.frag",
     "GrassRenderer: Failed to load grass vertex shader", "GrassRenderer: Failed to load grass fragment shader",
     "GrassRenderer: Failed to create grass pipeline", "GrassRenderer: grass.vert compilation failed",
     "GrassRenderer: grass.frag compilation failed", true},
    {"shrub", Make<Effects::ShrubRenderer>, "shrub.vert", "shrub.frag",
     "ShrubRenderer: Failed to load shrub vertex shader", "ShrubRenderer: Failed to load shrub fragment shader",
     "ShrubRenderer: Failed to create pipeline", "ShrubRenderer: shrub.vert compilation failed",
     "ShrubRenderer: shrub.frag compilation failed", true},
    {"tree", Make<Effects::TreeRenderer>, "tree.vert", "tree.frag", "TreeRenderer: Failed to load tree vertex shader",
     "TreeRenderer: Failed to load tree fragment shader", "TreeRenderer: Failed to create pipeline",
     "TreeRenderer: tree.vert compilation failed", "TreeRenderer: tree.frag compilation failed", true},
    {"sprite", Make<Effects::SpriteBatchRenderer>, "sprite.vert", "sprite.frag",
     "SpriteBatchRenderer: Failed to load sprite vertex shader",
     "SpriteBatchRenderer: Failed to load sprite fragment shader",
     "SpriteBatchRenderer: Failed to create sprite pipeline", "SpriteBatchRenderer: sprite.vert compilation failed",
     "SpriteBatchRenderer: sprite.frag compilation failed", true},
    {"lit sprite", Make<Effects::SpriteBatchRenderer>, "sprite_lit.vert", "sprite_lit.frag",
     "SpriteBatchRenderer: Failed to load lit sprite vertex shader",
     "SpriteBatchRenderer: Failed to load lit sprite fragment shader",
     "SpriteBatchRenderer: Failed to create lit sprite pipeline",
     "SpriteBatchRenderer: sprite_lit.vert compilation failed",
     "SpriteBatchRenderer: sprite_lit.frag compilation failed", false},
};

/// The effect renderers on the render system's renderer and main set layout, outside the render system.
class EffectRendererFailureTest : public Testing::RenderSystemTestBase {
protected:
    // Takes a single file name, or none for the full set. The vector type is spelled out in both
    // calls to reach the other overload.
    Effects::EffectSetup Setup(const char* missing = nullptr) const
    {
        return missing != nullptr ? Setup(std::vector<std::string>{missing}) : Setup(std::vector<std::string>{});
    }

    /// The setup without the built-in shaders named in missing.
    Effects::EffectSetup Setup(std::vector<std::string> missing) const
    {
        Effects::EffectSetup setup;
        setup.renderer = renderer.get();
        // The mesh pass must already have its pipeline, because the layout is borrowed from it.
        setup.setLayout = system->FindPass<ECS::MeshPass>()->GetPipeline()->GetDescriptorSetLayout();
        // With nothing missing, the lookup stays as EffectSetup leaves it.
        if (!missing.empty()) {
            // The list is captured by value because the lookup is called after this function has
            // returned. Names that are not on the list still resolve to the embedded shader, so
            // only the chosen ones fail.
            setup.shaders = [missing](std::string_view file) {
                return std::find(missing.begin(), missing.end(), file) != missing.end()
                           ? nullptr
                           : Renderer::FindEmbeddedShader(file);
            };
        }
        return setup;
    }

    /// A copy of the shipped GLSL sources with file's text replaced by one that does not compile.
    static void BreakSource(const Testing::TempFolder& folder, const char* file)
    {
        // Climbs two levels from the fixtures folder. A trailing slash in ORVEK_TEST_FIXTURES
        // would use up one parent_path step and lead to the wrong folder.
        const fs::path shipped = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "Engine" / "shaders";
        // All the shipped files are copied, so the named one is the only source that cannot
        // compile. The iterator does not descend and copy_file throws on a subdirectory, so the
        // shader folder has to stay flat.
        for (const fs::directory_entry& entry : fs::directory_iterator(shipped)) {
            fs::copy_file(entry.path(), folder.Path() / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        // Has to come after the copy, which overwrites existing files and would bring the working
        // source back.
        folder.WriteFile(file, "#version 450\nvoid main() { this is not glsl }\n");
    }
};

} // namespace

TEST_F(EffectRendererFailureTest, EachFailureOfAShaderPairLogsItsRenderersOwnText)
{
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.label);
        for (const auto& [file, text] :
             {std::pair{c.vertexFile, c.missingVertex}, {c.fragmentFile, c.missingFragment}}) {
            // A new capture for each attempt keeps a text logged by an earlier one from satisfying
            // the check.
            Testing::LogCapture log;
            const std::unique_ptr<Effects::EffectRenderer> effect = c.make();
            // The lit sprite row is not required, so there Initialize must succeed and still log
            // the missing shader.
            EXPECT_EQ(effect->Initialize(Setup(file)), !c.required);
            EXPECT_TRUE(log.Contains(text)) << file;
        }

        // This renderer starts with every shader and then serves both the pipeline check and the
        // reloads. The assertion stops the test if it did not start, since the later checks would
        // mean nothing.
        const std::unique_ptr<Effects::EffectRenderer> effect = c.make();
        ASSERT_TRUE(effect->Initialize(Setup()));
        {
            // Three colour attachments are more than a pipeline of the family is built for.
            Testing::LogCapture log;
            effect->RecreateForRenderPass(renderer->renderPass, Setup().setLayout, 3);
            EXPECT_TRUE(log.Contains(c.pipeline));
        }
        // The reloads run on a renderer whose pipeline rebuild has just failed, so the compile
        // error must be reported from that state too.
        for (const auto& [file, text] : {std::pair{c.vertexFile, c.brokenVertex}, {c.fragmentFile, c.brokenFragment}}) {
            Testing::TempFolder sources;
            BreakSource(sources, file);
            Testing::LogCapture log;
            EXPECT_FALSE(effect->ReloadShaders(sources.Path().string(), Setup().setLayout));
            EXPECT_TRUE(log.Contains(text)) << file;
        }
        effect->Shutdown();
    }
    // Counted once for all cases and outside SCOPED_TRACE, so a failure here does not say which
    // renderer caused it.
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(EffectRendererFailureTest, TheEffectsStartInTheirOrderAndEachThatCannotStartIsNamed)
{
    ECS::ScenePassSetup setup;
    setup.context = renderer->context.get();
    setup.renderer = renderer.get();
    setup.mainPipeline = system->FindPass<ECS::MeshPass>()->GetPipeline();
    // The order of both lists is part of the check: it is the order in which the pass must start
    // its effects.
    const std::vector<std::string> started = {"WeatherRenderer initialized", "ParticleRenderer initialized",
                                              "FluidRenderer initialized",   "GrassRenderer initialized",
                                              "ShrubRenderer initialized",   "TreeRenderer initialized"};
    const std::vector<std::string> failed = {"WeatherRenderer initialization failed, 3D particles disabled",
                                             "ParticleRenderer initialization failed, emitter particles disabled",
                                             "FluidRenderer initialization failed, fluid rendering disabled",
                                             "GrassRenderer initialization failed, grass disabled",
                                             "ShrubRenderer initialization failed, shrubs disabled",
                                             "TreeRenderer initialization failed, trees disabled"};
    // The run with shaders has to come first: setup outlives the loop, and the empty lookup set
    // for the second run is never taken out again.
    for (const bool withShaders : {true, false}) {
        SCOPED_TRACE(withShaders ? "built-in shaders" : "no shaders");
        if (!withShaders) {
            setup.shaders = [](std::string_view) -> const Renderer::EmbeddedShader* { return nullptr; };
        }
        ECS::EffectsPass pass;
        Testing::LogCapture log;
        pass.Initialize(setup);
        // The pass counts as empty when none of its effects could start.
        EXPECT_EQ(pass.IsEmpty(), !withShaders);
        // Each expected line after the one before it.
        const std::vector<std::string> lines = log.Lines();
        // The search resumes at the last match instead of the beginning, which is what enforces
        // the order. Once a text is not found, at stays at the end and every later text fails too,
        // so the first failure reported is the one to look at.
        auto at = lines.begin();
        for (const std::string& text : withShaders ? started : failed) {
            at = std::find_if(at, lines.end(),
                              [&text](const std::string& line) { return line.find(text) != std::string::npos; });
            EXPECT_NE(at, lines.end()) << text;
        }
        pass.Shutdown();
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(EffectRendererFailureTest, TheLitSpriteWarningComesOnlyFromASpriteRendererThatStarts)
{
    constexpr const char* kWarning = "SpriteBatchRenderer: Lit pipeline failed to create, lit mode unavailable";
    struct LitCase {
        const char* label;
        std::vector<std::string> missing;
        bool starts;
        bool warns;
    };
    // The third row has both lit shaders but lacks an unlit one, so the unlit pair alone decides
    // whether the renderer starts. The last row lacks the lit pair as well, yet must not warn,
    // because the renderer fails anyway.
    const LitCase cases[] = {
        {"every shader", {}, true, false},
        {"no lit shaders", {"sprite_lit.vert", "sprite_lit.frag"}, true, true},
        {"no unlit fragment shader", {"sprite.frag"}, false, false},
        {"no shaders at all", {"sprite.vert", "sprite.frag", "sprite_lit.vert", "sprite_lit.frag"}, false, false},
    };
    for (const LitCase& c : cases) {
        SCOPED_TRACE(c.label);
        Testing::LogCapture log;
        Effects::SpriteBatchRenderer sprites;
        EXPECT_EQ(sprites.Initialize(Setup(c.missing)), c.starts);
        // Counting, rather than only searching, also catches a warning that is logged twice.
        EXPECT_EQ(log.Count(kWarning), c.warns ? 1u : 0u);
        EXPECT_EQ(log.Contains("SpriteBatchRenderer initialized"), c.starts);
        EXPECT_EQ(log.Contains("SpriteBatchRenderer: Failed to initialize resources"), !c.starts);
        if (c.warns) {
            // The warning, then the start.
            const std::vector<std::string> lines = log.Lines();
            const auto warning = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(kWarning) != std::string::npos;
            });
            const auto started = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("SpriteBatchRenderer initialized") != std::string::npos;
            });
            // An assertion, because the next line dereferences warning: if it was not found it
            // equals end() and cannot be less than started. A missing start line would pass here,
            // but the Contains check above catches it.
            ASSERT_LT(warning, started);
            EXPECT_NE(warning->find("[WARN ]"), std::string::npos) << *warning;
        }
        // Also called in the rows where Initialize failed, so Shutdown must cope with a renderer
        // that never started.
        sprites.Shutdown();
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}
