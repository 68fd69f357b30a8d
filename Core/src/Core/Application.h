#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Orvek {

class Window;

/// Base of the application object: starts and stops the engine around the application's own
/// Initialize and Shutdown and drives the frame loop with its clamped time step and frame cap.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Starts the application after the engine (window, input) is up; its outcome is not examined.
    virtual void Initialize() {}
    /// Stops the application after the last frame; not called when an exception ended the run.
    virtual void Shutdown() {}
    /// One frame's update; dt in seconds, at most 0.1.
    virtual void Update(float dt) { (void)dt; }
    /// One frame's drawing, after Update.
    virtual void Render() {}

    /// Runs the whole program: 0 after a normal run, 1 when the window could not be created or an
    /// exception reached the loop.
    int Run();

    /// Replaces the callable asked once a frame for the target frame rate (0 or less: no cap).
    void SetTargetFrameRateProvider(std::function<float()> provider);

protected:
    /// Asked once, before the log opens: the folder (UTF-8) for the program's own files, "orvek.log" and the crash
    /// reports; empty for the working directory, the executable's folder.
    virtual std::string ChooseOwnFilesFolder() { return {}; }
    /// Called when an exception ended the run, before the window is destroyed: release everything that
    /// holds on to the window (GUI layer, renderer). The logger is still open.
    virtual void ReleaseWindowUsers() {}

    std::unique_ptr<Window> m_Window; ///< the one window; created and destroyed by the engine steps
    bool m_Running = true;            ///< the loop runs while set; clear it to end after this frame
    bool m_Minimized = false;         ///< follows the window's iconify callback
    bool m_Focused = true;            ///< follows the window's focus callback

private:
    void InitializeEngine();
    void RunFrame();
    void ShutdownEngine();
    void ApplyFrameCap();

    int64_t m_LastFrameTime = 0;  ///< monotonic ns at the previous frame's update
    int64_t m_FrameStartTime = 0; ///< monotonic ns at the start of the current frame
    std::function<float()> m_TargetFrameRateProvider;
};

} // namespace Orvek
