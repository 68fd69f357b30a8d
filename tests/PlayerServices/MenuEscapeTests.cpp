/*
 * Runs DecideMenuEscape over a table of menu state numbers and checks what Escape leads to.
 * Leaving a page such as options (3) depends on gameStarted: it goes to the pause menu (2) in a
 * started game and to state 1 otherwise.
 */
#include <gtest/gtest.h>

#include "MenuEscape.h"

namespace {

using Kind = MenuEscapeOutcome::Kind;

TEST(MenuEscapeTest, EscapeStepsBackOnePageAtATime)
{
    struct Case {
        int32_t state;
        bool gameStarted;
        Kind kind;
        int32_t newState;
        bool changeCapture;
        bool capture;
    };
    const Case cases[] = {
        {0, true, Kind::SetState, 2, true, false}, // play pauses and frees the mouse
        {1, false, Kind::Nothing, 0, false, false},
        {2, true, Kind::Close, 0, true, true}, // only the pause menu closes
        {3, true, Kind::SetState, 2, false, false},
        {3, false, Kind::SetState, 1, false, false},
        {7, false, Kind::SetState, 1, false, false},
        {4, true, Kind::SetState, 3, false, false}, // options pages go back to options
        {5, false, Kind::SetState, 3, false, false},
        {6, true, Kind::SetState, 3, false, false},
        {8, true, Kind::Nothing, 0, false, false}, // the game-over screen ignores Escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const MenuEscapeOutcome outcome = DecideMenuEscape(c.state, c.gameStarted);
        EXPECT_EQ(outcome.kind, c.kind);
        // The outcome's state is compared only for SetState, and capture only when changeCapture
        // is set; in the other rows the 0 and false are fillers that nothing checks.
        if (c.kind == Kind::SetState) {
            EXPECT_EQ(outcome.state, c.newState);
        }
        EXPECT_EQ(outcome.changeCapture, c.changeCapture);
        if (c.changeCapture) {
            EXPECT_EQ(outcome.capture, c.capture);
        }
    }
}

} // namespace
