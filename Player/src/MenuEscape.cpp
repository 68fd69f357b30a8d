/*
 * Decides what Escape does from the menu state and whether a game is running, and changes nothing
 * itself; the caller applies the returned state and mouse capture.
 */
#include "MenuEscape.h"

MenuEscapeOutcome DecideMenuEscape(int32_t menuState, bool gameStarted)
{
    MenuEscapeOutcome outcome;
    switch (menuState) {
    case 0:
        outcome.kind = MenuEscapeOutcome::Kind::SetState;
        outcome.state = 2;
        outcome.changeCapture = true;
        outcome.capture = false;
        break;
    case 2:
        outcome.kind = MenuEscapeOutcome::Kind::Close;
        outcome.changeCapture = true;
        outcome.capture = true;
        break;
    // Opened from the pause menu, gameStarted is true and the result is 2; opened from the main
    // menu it is 1.
    case 3:
    case 7:
        outcome.kind = MenuEscapeOutcome::Kind::SetState;
        outcome.state = gameStarted ? 2 : 1;
        break;
    case 4:
    case 5:
    case 6:
        outcome.kind = MenuEscapeOutcome::Kind::SetState;
        outcome.state = 3;
        break;
    default: break; // main menu, game over and unknown states ignore Escape
    }
    return outcome;
}
