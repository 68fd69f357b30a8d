#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "PlayerServices.h"

class ContentService;
class GuiLayerService;
class WorldService;

struct ImGuiInputTextCallbackData;

/// The developer console: a window that slides up from the bottom edge, lists its own echoes and replies and
/// runs cheat and diagnostic commands typed into its input line. It writes nothing to the log and does not
/// pause the game.
class ConsoleService final : public PlayerService {
public:
    static constexpr size_t kInputBytes = 512;

    explicit ConsoleService(PlayerServices& services);

    /// The grave-accent key opens and closes it in every state after the start.
    void HandleToggleKey();
    /// Opens or closes it; opening empties the input line and stops history browsing.
    void Toggle();
    /// The console's render step: DrawWindow while the GUI frame is open.
    void Draw();
    /// Slides and draws the window in the current GUI frame; a closed console draws nothing.
    void DrawWindow();
    /// Runs one submitted line; replies are appended to the output.
    void ExecuteConsoleCommand(const std::string& line);
    /// The input line's history and character-filter callback; its user data is the console.
    static int ConsoleInputCallback(ImGuiInputTextCallbackData* data);
    /// Appends one output line.
    void AddLine(std::string line) { m_Output.push_back(std::move(line)); }

    bool IsOpen() const { return m_Open; }
    float SlideFraction() const { return m_Slide; }
    const std::vector<std::string>& Output() const { return m_Output; }
    const std::vector<std::string>& History() const { return m_History; }
    int HistoryCursor() const { return m_HistoryCursor; }
    /// The input line's text.
    std::string Input() const { return m_Input.data(); }

private:
    int OnInputEvent(ImGuiInputTextCallbackData* data);
    void Submit();

    ContentService& m_ContentService;
    GuiLayerService& m_GuiLayerService;
    WorldService& m_WorldService;
    PlayerState& m_State;
    PlayerHost& m_Host;
    bool m_Open = false;
    float m_Slide = 0.0f;                    ///< 0 hidden .. 1 fully in
    std::array<char, kInputBytes> m_Input{}; ///< NUL-terminated
    std::vector<std::string> m_Output;       ///< oldest first, unbounded; only "clear" empties it
    std::vector<std::string> m_History;      ///< oldest first, every non-empty submitted line
    int m_HistoryCursor = -1;                ///< -1 not browsing; 0 the newest entry
};
