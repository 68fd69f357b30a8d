#include <gtest/gtest.h>

#include <string>

#include "Gameplay/Persistence/GameFolderName.h"

namespace {

TEST(GameFolderNameTest, ATitleBecomesANameBothSystemsKeep)
{
    struct TitleCase {
        const char* title;
        const char* folder;
    };
    const TitleCase cases[] = {
        {"Save Fixture", "Save Fixture"},
        {"Caf\xC3\xA9 Quest", "Caf\xC3\xA9 Quest"}, // letters beyond ASCII stay
        {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J"},
        {"Tab\there\nnew", "Tab_here_new"},
        {"../../etc", ".._.._etc"}, // never a folder above the save folder
        {"..", "Orvek Game"},
        {"", "Orvek Game"},
        {"   ", "Orvek Game"},
        {"  Padded .. ", "Padded"}, // Windows drops trailing dots and blanks: "A." and "A" are one folder
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1", "_Com1"},
        {"LPT9.save", "_LPT9.save"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"0123456789012345678901234567890123456789012345678901234567890123456789",
         "0123456789012345678901234567890123456789012345678901234567890123"},
        // 63 ASCII bytes and a two-byte letter across the 64th: the letter goes whole.
        {"012345678901234567890123456789012345678901234567890123456789012\xC3\xA9",
         "012345678901234567890123456789012345678901234567890123456789012"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(Orvek::Gameplay::GameFolderName(c.title), c.folder) << c.title;
    }
}

} // namespace
