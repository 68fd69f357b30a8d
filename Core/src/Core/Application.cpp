/*
 * Runs the program from engine start to engine end around the hooks a derived class overrides. Run
 * brings up the log, crash handler, window and input, then calls Initialize and repeats RunFrame
 * until m_Running is cleared. Window callbacks keep the focus and minimised flags current, and
 * RunFrame reads the latter to choose between a full frame and a blocking wait. Both the normal
 * and the failing way out end in ShutdownEngine, which undoes the start-up in reverse order.
 */
#include "Core/Application.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "Core/FrameLimiter.h"
#include "Logging/CrashReporter.h"
#include "Logging/LoggerClass.h"
#include "Platform/ExecutablePath.h"
#include "Platform/Input.h"
#include "Platform/MessageBox.h"
#include "Platform/Timing.h"
#include "Platform/Utf8Path.h"
#include "Platform/Window.h"

namespace Orvek {

namespace {

// Tried in this order, relative to the working directory, so InitializeEngine must set that
// directory before it asks for the icon.
constexpr const char* kIconCandidates[] = {
    "icon.png",
    "orvek_icon.png",
    "../installer/QELT_ICON_64.png",
    "../../installer/QELT_ICON_64.png",
    "../../../installer/QELT_ICON_64.png",
};

/// The first icon candidate that opens for reading, or empty.
std::string FindWindowIcon()
{
    for (const char* candidate : kIconCandidates) {
        // A FIFO of that name would block the open; only a regular file can be an icon.
        std::error_code error;
        // The error_code overload reports a missing or unreadable path as false instead of
        // throwing, so the search moves on to the next candidate.
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        if (std::FILE* file = std::fopen(candidate, "rb")) {
            std::fclose(file);
            return candidate;
        }
    }
    return {};
}

} // namespace

Application::Application() = default;

Application::~Application() = default;

void Application::SetTargetFrameRateProvider(std::function<float()> provider)
{
    m_TargetFrameRateProvider = std::move(provider);
}

int Application::Run()
{
    try {
        InitializeEngine();
        // Without a window the application's own Initialize and Shutdown are both skipped; only
        // the engine steps are undone.
        if (!m_Running || !m_Window) {
            ShutdownEngine();
            return 1;
        }
        Initialize();
        // The clock starts after Initialize, so loading time does not count towards the first
        // frame's time step.
        m_LastFrameTime = Platform::MonotonicNanoseconds();
        while (m_Running) {
            RunFrame();
        }
        Shutdown();
        ShutdownEngine();
        return 0;
    } catch (const std::exception& e) {
        ORVEK_LOG_FATAL(CORE, "Unhandled exception: %s", e.what());
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        ORVEK_LOG_FATAL(CORE, "Unhandled non-standard exception");
        std::fprintf(stderr, "Unhandled non-standard exception\n");
    }
    // The window users must go before the window; a second failure here still reaches the engine's end.
    try {
        // An exception may have come from InitializeEngine or halfway through Initialize, so an
        // override must cope with users that were never created.
        ReleaseWindowUsers();
    } catch (...) {
        ORVEK_LOG_ERROR(CORE, "Application: Releasing window users failed");
    }
    ShutdownEngine();
    return 1;
}

void Application::InitializeEngine()
{
    Platform::BeginTimerResolution();
    // Comes before the log and the icon search, which both use relative paths.
    SetWorkingDirectoryToExecutable();
    const std::string ownFiles = ChooseOwnFilesFolder();
    const std::string logPath =
        ownFiles.empty() ? "orvek.log" : Platform::PathToUtf8(Platform::PathFromUtf8(ownFiles) / "orvek.log");
    // A line on a per-frame path would otherwise fill the log and bury the lines around it.
    Logger::Get().Initialize(logPath, true);
    CrashHandler::Install(ownFiles);
    if (!ownFiles.empty()) {
        // Whoever looks beside the executable for the log finds nothing there: both the console and the log say where.
        const std::string moved =
            "The game's folder cannot be written: the log, crash reports and settings are kept in " + ownFiles;
        // The text goes through %s because a folder name may contain percent signs, which would be
        // read as format specifiers.
        ORVEK_LOG_INFO(CORE, "%s", moved.c_str());
        std::fprintf(stderr, "%s\n", moved.c_str());
        std::fflush(stderr);
    }
    ORVEK_LOG_INFO(CORE, "Initializing Orvek Engine...");

    WindowProps props;
    props.width = 1600;
    props.height = 900;
    props.title = "QELT v" ORVEK_VERSION_STRING; // the version comes from the build
    props.resizable = true;
    props.fullscreen = false;
    props.iconPath = FindWindowIcon();

    m_Window.reset(CreateWindow(props));
    if (!m_Window) {
        ORVEK_LOG_FATAL(CORE, "Failed to create window");
        std::fprintf(stderr, "CRITICAL ERROR: Failed to create window!\n");
        if (!Platform::HasConsole()) {
            Platform::ShowErrorMessageBox(
                "Orvek Fatal Error",
                "Failed to create window.\n\nCheck 'orvek.log' next to the executable for details.");
        }
        // Run checks this flag after InitializeEngine returns and ends with exit code 1.
        m_Running = false;
        return;
    }

    Input::Initialize(m_Window.get());
    // Both callbacks capture this; that holds because the window belongs to this object and is
    // destroyed by it.
    m_Window->SetFocusCallback([this](bool focused) {
        m_Focused = focused;
        if (!focused) {
            // A key let go while another window has the focus may never be reported here, so held
            // input is cleared instead of staying down.
            Input::ResetAll();
        }
    });
    m_Window->SetIconifyCallback([this](bool minimized) { m_Minimized = minimized; });
    ORVEK_LOG_INFO(CORE, "Engine initialized successfully");
}

void Application::RunFrame()
{
    // A count of held-back lines is written within a second of its last line, even when nothing else is logged.
    Logger::Get().FlushHeldCounts();
    using FrameLimiter::FramePath;
    const FramePath path = FrameLimiter::ChooseFramePath(m_Running, m_Minimized, m_Window != nullptr);
    if (path == FramePath::Skip) {
        return;
    }
    m_FrameStartTime = Platform::MonotonicNanoseconds();

    if (path == FramePath::WaitForEvents) {
        m_Window->WaitEvents();
        // Restarting the clock after the wait keeps the minimised time out of the next Update:
        // after a minute away, dt covers only the time since the last wake-up.
        m_LastFrameTime = Platform::MonotonicNanoseconds();
        m_FrameStartTime = m_LastFrameTime;
        if (m_Window->ShouldClose()) {
            m_Running = false;
        }
        return;
    }

    const int64_t now = Platform::MonotonicNanoseconds();
    const float dt = FrameLimiter::ClampFrameDelta(now - m_LastFrameTime);
    m_LastFrameTime = now;

    if (m_Window) {
        m_Window->PollEvents();
        if (m_Window->ShouldClose()) {
            m_Running = false;
            // The closing frame is neither updated nor drawn; Run then leaves its loop and calls
            // Shutdown.
            return;
        }
    }
    Input::Update();
    Update(dt);
    Render();
    ApplyFrameCap();
}

// Has to be the last step of a frame, since the elapsed time it measures from m_FrameStartTime
// must include polling, updating and drawing.
void Application::ApplyFrameCap()
{
    if (!m_TargetFrameRateProvider) {
        return;
    }
    const float elapsed = FrameLimiter::ToSeconds(Platform::MonotonicNanoseconds() - m_FrameStartTime);
    const FrameLimiter::CapPlan plan = FrameLimiter::PlanFrameCap(m_TargetFrameRateProvider(), elapsed);
    if (!plan.wait) {
        return;
    }
    Platform::SleepMicroseconds(plan.sleepMicroseconds);
    // The sleep is planned to end early because its wake-up time is imprecise; yielding covers the
    // remainder against the clock.
    while (plan.targetSeconds > FrameLimiter::ToSeconds(Platform::MonotonicNanoseconds() - m_FrameStartTime)) {
        Platform::YieldThread();
    }
}

void Application::ShutdownEngine()
{
    ORVEK_LOG_INFO(CORE, "Shutting down Orvek Engine...");
    // The window goes first, while the crash handler and the log still cover its destruction; the
    // log closes only after the handler is removed.
    m_Window.reset();
    CrashHandler::Uninstall();
    Logger::Get().Shutdown();
    Platform::EndTimerResolution();
}

} // namespace Orvek
