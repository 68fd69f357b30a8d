#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Renderer {
class VulkanContext;
}

namespace Orvek::Testing {

/// One headless VulkanContext (no window, no surface) shared by every Vulkan test of the process, created
/// on first use and shut down after the last test.
class VulkanTestEnvironment {
public:
    /// The shared context, or null when no device could be initialised (the reason is in the log).
    static Renderer::VulkanContext* GetContext();
};

/// Fixture for tests that use the GPU: gives the shared context and fails the test when the validation
/// layer reported errors during it. Message boxes are captured instead of shown.
class VulkanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Renderer::VulkanContext* Context() const { return m_Context; }
    /// Validation errors reported since the test began.
    uint64_t NewValidationErrors() const;
    /// Treats the errors so far as expected (for tests that provoke one on purpose).
    void AcceptValidationErrors();

    struct CapturedBox {
        std::string title;
        std::string text;
    };
    std::vector<CapturedBox> m_Boxes;

private:
    Renderer::VulkanContext* m_Context = nullptr;
    uint64_t m_ValidationBaseline = 0;
};

} // namespace Orvek::Testing
