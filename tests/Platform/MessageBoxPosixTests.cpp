/*
 * Checks the error box's fallback: with an empty hook set, both the title and the text must reach
 * standard error, which is captured around the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/MessageBox.h"

namespace {

TEST(MessageBoxTest, WithoutAHookTheMessageGoesToStandardError)
{
    Orvek::Platform::SetMessageBoxHook({});
    testing::internal::CaptureStderr();
    Orvek::Platform::ShowErrorMessageBox("Orvek Fatal Error", "Failed to create window.");
    const std::string stderrText = testing::internal::GetCapturedStderr();

    EXPECT_NE(stderrText.find("Orvek Fatal Error"), std::string::npos);
    EXPECT_NE(stderrText.find("Failed to create window."), std::string::npos);
}

} // namespace
