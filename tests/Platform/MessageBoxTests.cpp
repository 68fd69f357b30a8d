#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MessageBox.h"

namespace {

TEST(MessageBoxTest, HookReceivesTitleAndTextUntilRemoved)
{
    std::vector<std::pair<std::string, std::string>> shown;
    Orvek::Platform::SetMessageBoxHook([&](const char* title, const char* text) { shown.emplace_back(title, text); });

    Orvek::Platform::ShowErrorMessageBox("QELT - Startup Error", "Failed.\n\nCheck 'orvek.log'");
    Orvek::Platform::ShowErrorMessageBox(nullptr, nullptr);
    Orvek::Platform::SetMessageBoxHook({});
    testing::internal::CaptureStderr();
    Orvek::Platform::ShowErrorMessageBox("Orvek Fatal Error", "Failed to create window.");
    const std::string stderrText = testing::internal::GetCapturedStderr();

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "QELT - Startup Error");
    EXPECT_EQ(shown[0].second, "Failed.\n\nCheck 'orvek.log'");
    EXPECT_EQ(shown[1].first, "");
    EXPECT_NE(stderrText.find("Orvek Fatal Error"), std::string::npos);
    EXPECT_NE(stderrText.find("Failed to create window."), std::string::npos);
}

} // namespace
