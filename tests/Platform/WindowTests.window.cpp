/*
 * Drives real windows and the whole application loop on an X display. Input comes from GLFW calls,
 * pointer warps or a helper process that sends a close request or a key to this process's window.
 * Its effects show only after events are polled, so the tests either let a fixed time pass with
 * Settle or poll until a condition holds. The application tests count which hooks the loop called
 * on a normal close and on exceptions. Tests skip when DISPLAY is not set, except the last, which
 * removes it on purpose.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Core/Application.h"
#include "Platform/GLFWWindow.h"
#include "Platform/Input.h"
#include "Platform/MessageBox.h"
#include "X11Probe.h"

// Handed to posix_spawn so that the tool inherits DISPLAY and talks to the same X server.
extern char** environ;

namespace {

using Orvek::Application;
using Orvek::Input;
using Orvek::Window;
using Orvek::WindowProps;
namespace Math = Orvek::Math;

/// Runs the window tool on this process's window and waits for it; this process reads no events meanwhile.
/// "close" asks the window to close the way a window manager's close button does; "key" presses and
/// releases a key.
void RunWindowTool(const char* command, const char* argument = nullptr)
{
    const std::string pid = std::to_string(getpid());
    // The list ends at its first null, so a command without an argument passes just the program,
    // the command and the process id. The casts only satisfy the char* signature.
    char* argv[] = {const_cast<char*>(ORVEK_WINDOW_TOOL), const_cast<char*>(command), const_cast<char*>(pid.c_str()),
                    const_cast<char*>(argument), nullptr};
    pid_t child = 0;
    // A failed assertion returns from this function only; the calling test records the failure and
    // goes on.
    ASSERT_EQ(posix_spawn(&child, ORVEK_WINDOW_TOOL, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "window tool failed";
}

/// Lets the server catch up with requests made so far (mapping, title, monitor changes).
void Settle(Window& window)
{
    // Ten rounds of 10 ms make this last at least 100 ms, whether or not anything arrives.
    for (int i = 0; i < 10; ++i) {
        window.PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// Polls events until the condition holds or about five seconds passed.
bool PollUntil(Window& window, const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        window.PollEvents();
        // The condition is checked after each poll, so it sees that round's events. It may run
        // many times, and some callers update the input inside it.
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        }
        WindowProps props;
        props.width = 640;
        props.height = 360;
        window.reset(Orvek::CreateWindow(props));
        ASSERT_NE(window, nullptr);
        Settle(*window);
    }

    // Destroyed together with the fixture, so a test that hands the raw pointer to Input must take
    // it back before it ends.
    std::unique_ptr<Window> window;
};

TEST_F(WindowTest, OpensWithItsSizeAndTitle)
{
    EXPECT_EQ(window->GetWidth(), 640u);
    EXPECT_EQ(window->GetHeight(), 360u);
    EXPECT_EQ(window->GetSize(), Math::Vector2(640.0f, 360.0f));
    EXPECT_EQ(X11WindowTitle(window->GetNativeWindow()), "QELT v0.9.5");
    EXPECT_NE(window->GetPlatformHandle(), nullptr);
    EXPECT_FALSE(window->IsFullscreen());
    EXPECT_FALSE(window->ShouldClose());

    window->SetTitle("Renamed");
    Settle(*window);
    EXPECT_EQ(X11WindowTitle(window->GetNativeWindow()), "Renamed");
}

TEST_F(WindowTest, ResizeAndFocusCallbacksFire)
{
    uint32_t width = 0;
    uint32_t height = 0;
    window->SetResizeCallback([&](uint32_t w, uint32_t h) {
        width = w;
        height = h;
    });
    glfwSetWindowSize(window->GetNativeWindow(), 800, 600);
    EXPECT_TRUE(PollUntil(*window, [&] { return width == 800 && height == 600; }));
    // The size reads come from the size events, not from the X server.
    EXPECT_TRUE(PollUntil(*window, [&] { return window->GetWidth() == 800 && window->GetHeight() == 600; }))
        << window->GetWidth() << "x" << window->GetHeight();

    std::vector<bool> reported;
    // Starts as true, so the check below passes only if the callback ran and saw the flag already
    // cleared.
    bool flagAtCallback = true;
    window->SetFocusCallback([&](bool focused) {
        reported.push_back(focused);
        flagAtCallback = window->IsFocused();
    });
    // Focus moves to a second window and back.
    WindowProps otherProps;
    otherProps.width = 200;
    otherProps.height = 100;
    std::unique_ptr<Window> other(Orvek::CreateWindow(otherProps));
    ASSERT_NE(other, nullptr);
    Settle(*other);
    // The second window may have taken the focus on opening. Giving it to the first one makes the
    // next step a real loss of focus.
    glfwFocusWindow(window->GetNativeWindow());
    Settle(*window);
    glfwFocusWindow(other->GetNativeWindow());
    // The test for empty comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(PollUntil(*window, [&] { return !reported.empty() && !reported.back(); })) << reported.size();
    EXPECT_FALSE(window->IsFocused());
    EXPECT_FALSE(flagAtCallback); // the flag changes before the callback runs
    glfwFocusWindow(window->GetNativeWindow());
    EXPECT_TRUE(PollUntil(*window, [&] { return reported.back(); }));
    EXPECT_TRUE(window->IsFocused());
}

// The input's cursor comes from the window's cursor events: a pointer move reaches it at the next poll.
TEST_F(WindowTest, CursorPositionFollowsPointerMoves)
{
    Input::Initialize(window.get());
    // Each round polls the window and then updates the input, in that order, so a move that has
    // just arrived is seen in the same round.
    const auto cursorAt = [&](float x, float y) {
        return PollUntil(*window, [&] {
            Input::Update();
            return Input::GetMousePosition() == Math::Vector2(x, y);
        });
    };
    ASSERT_TRUE(WarpX11Pointer(window->GetNativeWindow(), 100, 50));
    EXPECT_TRUE(cursorAt(100.0f, 50.0f)) << Input::GetMousePosition().x << "," << Input::GetMousePosition().y;
    ASSERT_TRUE(WarpX11Pointer(window->GetNativeWindow(), 300, 200));
    EXPECT_TRUE(cursorAt(300.0f, 200.0f)) << Input::GetMousePosition().x << "," << Input::GetMousePosition().y;
    // Polling stopped at the first update that showed the new position, so the delta covers the
    // whole move: 300 - 100 = 200 and 200 - 50 = 150.
    EXPECT_EQ(Input::GetMouseDelta(), Math::Vector2(200.0f, 150.0f));
    Input::SetDevice(nullptr); // the window goes with the test
}

// A frame longer than a keystroke: the key goes down and up again between two reads of the input.
TEST_F(WindowTest, AKeyTappedBetweenTwoFramesIsSeenOnce)
{
    constexpr int32_t kEscape = 256;
    Input::Initialize(window.get());
    // Gives the input a state with the key up before the tap begins.
    Input::Update();
    RunWindowTool("key", "Escape");
    Settle(*window);
    // The press and the release have both arrived by now. The first update must still report the
    // press, the second the release and the third neither, so a short tap is neither lost nor
    // repeated.
    Input::Update();
    EXPECT_TRUE(Input::IsKeyPressed(kEscape));
    Input::Update();
    EXPECT_FALSE(Input::IsKeyDown(kEscape));
    EXPECT_TRUE(Input::IsKeyReleased(kEscape));
    Input::Update();
    EXPECT_FALSE(Input::IsKeyPressed(kEscape));
    EXPECT_FALSE(Input::IsKeyReleased(kEscape));
    Input::SetDevice(nullptr);
}

TEST_F(WindowTest, CloseCallbackCanRefuseACloseRequest)
{
    int asked = 0;
    window->SetCloseCallback([&] {
        ++asked;
        return false;
    });
    RunWindowTool("close");
    // Waiting for the count proves that the request arrived; otherwise ShouldClose could be false
    // merely because nothing had come yet.
    ASSERT_TRUE(PollUntil(*window, [&] { return asked == 1; })) << "close hook not asked";
    EXPECT_FALSE(window->ShouldClose());

    // Takes the place of the refusing callback. Each request asks once, so the count ends at 2.
    window->SetCloseCallback([&] {
        ++asked;
        return true;
    });
    RunWindowTool("close");
    EXPECT_TRUE(PollUntil(*window, [&] { return window->ShouldClose(); }));
    EXPECT_EQ(asked, 2);
}

TEST_F(WindowTest, CloseRequestWithoutCallbackGoesThrough)
{
    RunWindowTool("close");
    EXPECT_TRUE(PollUntil(*window, [&] { return window->ShouldClose(); }));
}

TEST_F(WindowTest, FullscreenAndBackRestoresTheWindowedSize)
{
    window->SetFullscreen(true);
    Settle(*window);
    // Without a monitor the window stays as it was, and there is no way back to test.
    if (!window->IsFullscreen()) {
        GTEST_SKIP() << "the display offers no monitor";
    }
    window->SetFullscreen(true); // already fullscreen: nothing happens
    EXPECT_TRUE(window->IsFullscreen());

    window->SetFullscreen(false);
    // The size follows from events, so the return to the 640x360 of SetUp has to be waited for.
    EXPECT_TRUE(PollUntil(*window, [&] { return window->GetWidth() == 640 && window->GetHeight() == 360; }));
    EXPECT_FALSE(window->IsFullscreen());
}

/// An application that records what the loop did to it.
class RecordingApplication : public Application {
public:
    // Called at the end of each Update, after the counting, so a test can act on a chosen frame or
    // throw out of the loop.
    std::function<void(RecordingApplication&)> onUpdate;
    int initializeCalls = 0;
    int updates = 0;
    int renders = 0;
    int shutdownCalls = 0;
    int releaseCalls = 0;
    // Noted during the release itself, because the window is gone by the time Run has returned.
    bool windowAliveAtRelease = false;
    float largestDt = 0.0f;
    uint32_t windowWidth = 0;
    std::string windowTitle;

    void Initialize() override
    {
        ++initializeCalls;
        // Width and title are copied here for the same reason: the test cannot ask the window
        // after Run.
        windowWidth = m_Window->GetWidth();
        windowTitle = X11WindowTitle(m_Window->GetNativeWindow());
    }
    void Update(float dt) override
    {
        ++updates;
        largestDt = std::max(largestDt, dt);
        if (onUpdate) {
            onUpdate(*this);
        }
    }
    void Render() override { ++renders; }
    void Shutdown() override { ++shutdownCalls; }
    void ReleaseWindowUsers() override
    {
        ++releaseCalls;
        windowAliveAtRelease = m_Window != nullptr;
    }
    bool HasWindow() const { return m_Window != nullptr; }
};

TEST(ApplicationWindowTest, CloseRequestEndsTheLoopWithExitCodeZero)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    RecordingApplication app;
    app.SetTargetFrameRateProvider([] { return 120.0f; });
    app.onUpdate = [](RecordingApplication& self) {
        // Update has already counted this frame, so the request is sent during the third one.
        if (self.updates == 3) {
            RunWindowTool("close");
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the request reaches the next poll
        }
    };

    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.initializeCalls, 1);
    // The test sets no window properties, so these are the defaults.
    EXPECT_EQ(app.windowWidth, 1600u);
    EXPECT_EQ(app.windowTitle, "QELT v0.9.5");
    // The request is sent in update 3. If it arrives late, a few more frames run, hence no exact
    // count.
    EXPECT_GE(app.updates, 3);
    EXPECT_EQ(app.renders, app.updates); // the closing frame neither updates nor renders
    // Update 3 waits for the tool and then sleeps 50 ms, but a long frame must not hand Update a
    // step above 0.1 seconds.
    EXPECT_LE(app.largestDt, 0.1f);
    EXPECT_EQ(app.shutdownCalls, 1);
    EXPECT_EQ(app.releaseCalls, 0);
    EXPECT_FALSE(app.HasWindow());
}

TEST(ApplicationWindowTest, ExceptionReleasesWindowUsersBeforeTheWindow)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    RecordingApplication app;
    app.onUpdate = [](RecordingApplication&) { throw std::runtime_error("boom"); };

    testing::internal::CaptureStderr();
    EXPECT_EQ(app.Run(), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Unhandled exception: boom\n"), std::string::npos);
    // An exception takes another way out than a close request: ReleaseWindowUsers runs in place of
    // Shutdown, while the window still exists.
    EXPECT_EQ(app.shutdownCalls, 0);
    EXPECT_EQ(app.releaseCalls, 1);
    EXPECT_TRUE(app.windowAliveAtRelease);
    EXPECT_FALSE(app.HasWindow());
}

TEST(ApplicationWindowTest, NonStandardExceptionEndsTheRunWithOne)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    RecordingApplication app;
    // An int does not derive from std::exception and has no what(), so only a fixed message can be
    // printed.
    app.onUpdate = [](RecordingApplication&) { throw 42; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.Run(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unhandled non-standard exception\n"), std::string::npos);
    EXPECT_EQ(app.releaseCalls, 1);
}

// The block runs in a child process, so removing the variables does not touch the other tests.
// Exit code 99 marks a run that reached Initialize although no window could exist. The pattern
// also fixes the order of the output: the GLFW failure, the error box's title, then the window
// failure, with (.|\n)* spanning the lines between.
TEST(ApplicationWindowDeathTest, WithoutADisplayTheStartupErrorIsShownAndTheRunFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, where GLFW was never initialised
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            RecordingApplication app;
            const int result = app.Run();
            std::_Exit(app.initializeCalls == 0 ? result : 99);
        },
        ::testing::ExitedWithCode(1),
        "CRITICAL ERROR: Failed to initialize GLFW!(.|\n)*QELT - Startup Error(.|\n)*CRITICAL ERROR: Failed to "
        "create window!");
}

} // namespace
