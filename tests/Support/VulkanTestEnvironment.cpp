/*
 * Creates the shared context on the first request and hands the same pointer to later tests. The
 * fixture notes the validation error count at its start and compares it at its end, so errors
 * reported in between fail that test. An environment registered once the context works destroys it
 * after the last test.
 */
#include "Support/VulkanTestEnvironment.h"

#include <memory>

#include "Platform/MessageBox.h"
#include "Renderer/Vulkan/ValidationReport.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Testing {

namespace {

std::unique_ptr<Renderer::VulkanContext> sContext;
// Set before the attempt, so a failed initialisation is not repeated: later calls return null at
// once.
bool sTried = false;

/// Shuts the shared context down after the last test, so its own teardown is validated too.
class ContextTeardown : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        // Counted anew around the shutdown, as no fixture is left by then to notice its errors.
        const uint64_t before = Renderer::ValidationReport::GetErrorCount();
        sContext->Shutdown();
        sContext.reset();
        if (Renderer::ValidationReport::GetErrorCount() != before) {
            ADD_FAILURE() << "Validation errors while shutting the Vulkan context down: "
                          << Renderer::ValidationReport::GetLastError();
        }
    }
};

} // namespace

Renderer::VulkanContext* VulkanTestEnvironment::GetContext()
{
    if (!sTried) {
        sTried = true;
        auto context = std::make_unique<Renderer::VulkanContext>();
        context->headless = true;
        if (context->Initialize()) {
            sContext = std::move(context);
            ::testing::AddGlobalTestEnvironment(new ContextTeardown);
        } else {
            context->Shutdown();
        }
    }
    return sContext.get();
}

void VulkanTest::SetUp()
{
    Platform::SetMessageBoxHook([this](const char* title, const char* text) {
        m_Boxes.push_back({title ? title : "", text ? text : ""});
    });
    // Taken before the shared context exists, so errors of its creation fail the first test.
    m_ValidationBaseline = Renderer::ValidationReport::GetErrorCount();
    m_Context = VulkanTestEnvironment::GetContext();
    ASSERT_NE(m_Context, nullptr) << "No Vulkan device could be initialised";
    if (Renderer::VulkanContext::IsValidationRequested()) {
        EXPECT_TRUE(m_Context->validationEnabled) << "Validation was requested but the layer is not active";
    }
}

void VulkanTest::TearDown()
{
    if (m_Context) {
        // The device finishes this test's work before the count is read, so late errors are not
        // charged to the next test.
        vkDeviceWaitIdle(m_Context->device);
    }
    EXPECT_EQ(NewValidationErrors(), 0u) << "Last validation error: " << Renderer::ValidationReport::GetLastError();
    // The hook captured this fixture, which is about to be destroyed.
    Platform::SetMessageBoxHook({});
}

uint64_t VulkanTest::NewValidationErrors() const
{
    return Renderer::ValidationReport::GetErrorCount() - m_ValidationBaseline;
}

// Moves the baseline to now, so errors after this call still fail the test.
void VulkanTest::AcceptValidationErrors() { m_ValidationBaseline = Renderer::ValidationReport::GetErrorCount(); }

} // namespace Orvek::Testing
