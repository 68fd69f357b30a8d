#include <gtest/gtest.h>

#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "Renderer/RenderCamera.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using namespace Orvek::ECS;

namespace {

// The shadow pass for another camera says why it cannot run; shadows switched off are no fault.
TEST(RenderSystemShadowTest, AShadowPassForAnotherCameraSaysWhyItCannotRun)
{
    struct Case {
        const char* what;
        bool camera;
        bool shadows;
        const char* line; ///< null: nothing
    };
    const Case cases[] = {
        {"no camera", false, true, "ShadowPassForCamera: no camera"},
        {"no camera, shadows off", false, false, "ShadowPassForCamera: no camera"},
        {"shadows off", true, false, nullptr},
        // A system that never started has no map.
        {"no shadow map", true, true, "ShadowPassForCamera: no shadow map"},
    };
    for (const Case& c : cases) {
        World world;
        RenderSystem system(&world, nullptr);
        RenderSystemSettings settings = system.GetSettings();
        settings.shadowsEnabled = c.shadows;
        system.ApplySettings(settings);
        Renderer::RenderCamera camera;
        Testing::LogCapture log;
        system.RenderShadowPassForCamera(c.camera ? &camera : nullptr);
        EXPECT_EQ(log.Count("ShadowPassForCamera:"), c.line != nullptr ? 1u : 0u) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(c.line)) << c.what;
        }
    }
}

} // namespace
