/*
 * Puts a hook in place of the error box and checks that each call reaches it in order, with null
 * arguments arriving as empty strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MessageBox.h"

namespace {

TEST(MessageBoxTest, HookReceivesTitleAndText)
{
    std::vector<std::pair<std::string, std::string>> shown;
    Orvek::Platform::SetMessageBoxHook([&](const char* title, const char* text) { shown.emplace_back(title, text); });

    Orvek::Platform::ShowErrorMessageBox("QELT - Startup Error", "Failed.\n\nCheck 'orvek.log'");
    Orvek::Platform::ShowErrorMessageBox(nullptr, nullptr);
    // The hook refers to the local vector, so it is removed while that vector still exists.
    Orvek::Platform::SetMessageBoxHook({});

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "QELT - Startup Error");
    EXPECT_EQ(shown[0].second, "Failed.\n\nCheck 'orvek.log'");
    EXPECT_EQ(shown[1].first, "");
    EXPECT_EQ(shown[1].second, "");
}

} // namespace
