/*
 * Shows the real system message box and checks it from a second thread. The box is modal, so the
 * test thread stays inside the call until the watcher has found the window, copied what its
 * children show into a shared record and posted OK. The record is read only after the watcher has
 * been joined.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/MessageBox.h"

namespace {

struct SeenBox {
    std::string text;
    bool hasErrorIcon = false;
};

BOOL CALLBACK ReadChild(HWND child, LPARAM param)
{
    auto* seen = reinterpret_cast<SeenBox*>(param);
    char className[32] = {};
    ::GetClassNameA(child, className, sizeof(className));
    if (std::string(className) == "Static") {
        // The icon and the text are both Static controls; the type bits of the style tell them
        // apart.
        if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            seen->hasErrorIcon = true;
        } else {
            char text[512] = {};
            ::GetWindowTextA(child, text, sizeof(text));
            // A Static without text must not wipe out text already read from another one.
            if (text[0] != '\0') {
                seen->text = text;
            }
        }
    }
    // TRUE carries the enumeration on to the next child.
    return TRUE;
}

// Without a hook the real box appears: a watcher finds it by its title, reads it and presses OK, as a user would.
TEST(MessageBoxTest, WithoutAHookTheSystemBoxShowsTitleTextAndIcon)
{
    Orvek::Platform::SetMessageBoxHook({});
    const char* title = "Orvek Fatal Error";
    SeenBox seen;
    std::atomic<bool> found{false};
    std::thread watcher([&] {
        // 600 tries, 50 ms apart, give the box about 30 seconds to appear.
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (HWND box = ::FindWindowA("#32770", title)) {
                ::EnumChildWindows(box, &ReadChild, reinterpret_cast<LPARAM>(&seen));
                found = true;
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The modal box would block the test for ever.
        std::fprintf(stderr, "MessageBoxTest: no message box titled '%s' appeared\n", title);
        std::_Exit(1);
    });
    Orvek::Platform::ShowErrorMessageBox(title, "Failed to create window.\n\nCheck 'orvek.log' next to the executable "
                                                "for details.");
    watcher.join();

    ASSERT_TRUE(found);
    EXPECT_EQ(seen.text, "Failed to create window.\n\nCheck 'orvek.log' next to the executable for details.");
    EXPECT_TRUE(seen.hasErrorIcon);
}

} // namespace
