#pragma once

#include <cstdint>

/// What the Escape key does to the menus.
struct MenuEscapeOutcome {
    enum class Kind { Nothing, SetState, Close };
    Kind kind = Kind::Nothing;
    int32_t state = 0; ///< the new menu state for SetState
    bool changeCapture = false;
    bool capture = false; ///< the mouse capture to set when changeCapture
};

/// Escape by menu state (0 none, 1 main, 2 paused, 3 options, 4 graphics, 5 audio, 6 controls, 7 how to
/// play, 8 game over): the options pages go back to options, options and how-to-play to the pause or main
/// menu, only the pause menu closes, the main menu and the game-over screen stay, play pauses.
MenuEscapeOutcome DecideMenuEscape(int32_t menuState, bool gameStarted);
