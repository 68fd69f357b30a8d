#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kDialogueGame = fs::path(ORVEK_TEST_FIXTURES) / "dialogue-game";

/// Near-white pixels in the band of the dialogue box (the bottom 170 to 30 pixels, the middle three quarters):
/// the speaker's name and the line drawn there.
std::size_t TextPixelsInBox(const Orvek::DecodedImage& image)
{
    std::size_t count = 0;
    const uint32_t top = image.height > 170 ? image.height - 170 : 0;
    const uint32_t bottom = image.height > 30 ? image.height - 30 : 0;
    for (uint32_t y = top; y < bottom; ++y) {
        for (uint32_t x = image.width / 8; x < image.width - image.width / 8; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            count += p[0] > 140 && p[1] > 170 && p[2] > 200;
        }
    }
    return count;
}

void Key(PlayerProcess& player, const std::string& key)
{
    bool sent = false;
    player.Tool("key " + key, sent);
    ASSERT_TRUE(sent) << key;
}

class DialogueGameTest : public PlayerTesting::GameTest {};

TEST_F(DialogueGameTest, KeysRevealMoveAndPickAndTheBoxGoesWithTheConversation)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kDialogueGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        // The guard's script starts the tree on the first frame of play; its lines reveal far slower than the
        // test runs, so only keys move the conversation.
        ASSERT_TRUE(WaitForLog(player, "Dialogue tree started on entity ", 30.0)) << player.Log();

        Key(player, "space"); // completes the reveal
        ASSERT_TRUE(WaitForLog(player, "Guard shows: 'Halt! Who goes there?' with 0 choices", 20.0)) << player.Log();
        Orvek::DecodedImage boxUp;
        const auto textShown = [](const Orvek::DecodedImage& image) { return TextPixelsInBox(image) > 50; };
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "box.png", textShown, boxUp))
            << "no box text";

        Key(player, "space");  // on to the question
        Key(player, "Return"); // completes its reveal
        ASSERT_TRUE(WaitForLog(player, "Guard shows: 'What do you want?' with 2 choices", 20.0)) << player.Log();
        Key(player, "Down"); // from "Nothing" to "I seek the key"
        Key(player, "Return");
        ASSERT_TRUE(WaitForLog(player, "Dialogue: StartQuest 'find_key'", 20.0)) << player.Log();
        Key(player, "space");
        ASSERT_TRUE(WaitForLog(player, "Guard shows: 'Then find it.'", 20.0)) << player.Log();
        Key(player, "space");
        ASSERT_TRUE(WaitForLog(player, "Guard conversation over", 20.0)) << player.Log();

        const std::size_t before = TextPixelsInBox(boxUp);
        const auto boxGone = [before](const Orvek::DecodedImage& image) { return TextPixelsInBox(image) * 4 < before; };
        Orvek::DecodedImage closed;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "closed.png", boxGone, closed))
            << "the box band still shows " << TextPixelsInBox(closed) << " text pixels, " << before << " before";
        EXPECT_EQ(PlayerTesting::CountOf(player.Log(), "Dialogue: StartQuest 'find_key'"), 1u);

        EXPECT_TRUE(run.Close());
        EXPECT_EQ(player.Log().find("[ERROR]"), std::string::npos) << player.Log();
    }
}

} // namespace
