/*
 * Checks what scripts read and change through the Dialogue functions, for a branching tree and for
 * a plain list of lines. SetUp builds the speakers, the tests choose which service pointers the
 * host has, and Evaluate turns expressions into one script whose traced lines are compared with
 * the expected rows. Conversations change through script calls, while reveal counts and line
 * indexes are set directly on the components.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dialogue/DialogueSystem.h"
#include "ECS/Components/DialogueComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsDialogue.h"

namespace Orvek::Scripting::Testing {
namespace {

/// The dialogue module over a World with a tree speaker (entity 1), a line speaker (2) and an entity without
/// a dialogue (3).
class DialogueBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        tree = world.CreateEntity();
        ECS::DialogueComponent guard;
        GUI::DialogueNode choice;
        choice.id = 1;
        choice.type = GUI::DialogueNodeType::Choice;
        choice.speakerName = "Guard";
        choice.text = "Caf\xC3\xA9?";
        // Both answers lead to the End node, so either valid index finishes the conversation.
        choice.choices = {{"Yes", 2, {}, false}, {"No", 2, {}, false}};
        GUI::DialogueNode end;
        end.id = 2;
        end.type = GUI::DialogueNodeType::End;
        guard.dialogueTree.nodes = {choice, end};
        guard.dialogueTree.rootNodeId = 1;
        guard.variables = {{"mood", "calm"}};
        world.AddComponent(tree, guard);

        lines = world.CreateEntity();
        ECS::DialogueComponent narrator;
        narrator.speakerName = "Narrator";
        narrator.dialogueLines = {"Hello", "Bye"};
        // Four revealed characters of "Hello" read as "Hell".
        narrator.revealedChars = 4;
        narrator.choices = {{"Stay", ""}};
        world.AddComponent(lines, narrator);
        bare = world.CreateEntity();
    }

    void TearDown() override
    {
        // The host points at members of this fixture, so the pointers are taken back before the
        // fixture goes away.
        host.Services().world = nullptr;
        host.Services().dialogue = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs one expression per row, as the script sees it, with the entities' ids substituted.
    std::vector<std::string> Evaluate(const std::vector<std::string>& expressions)
    {
        std::string body;
        for (const std::string& expression : expressions) {
            // Joining with an empty string turns numbers and bools into text, so every expression
            // yields one comparable line.
            body += "Trace(\"\" + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    ECS::World world;
    ECS::DialogueSystem dialogues;
    ECS::Entity tree = 0;
    ECS::Entity lines = 0;
    ECS::Entity bare = 0;
};

// The order here fixes the columns of the expected lists: six rows for the tree, five for the
// lines, then entity 3 and entity 0. Choice index 1 is "No" in the tree but past the end for the
// line speaker, which has one choice.
const std::vector<std::string> kReaders = {
    "Dialogue_IsActive(1)",       "Dialogue_GetCurrentSpeaker(1)", "Dialogue_GetCurrentText(1)",
    "Dialogue_GetChoiceCount(1)", "Dialogue_GetChoiceText(1, 1)",  "Dialogue_GetVariable(1, \"mood\")",
    "Dialogue_IsActive(2)",       "Dialogue_GetCurrentSpeaker(2)", "Dialogue_GetCurrentText(2)",
    "Dialogue_GetChoiceCount(2)", "Dialogue_GetChoiceText(2, 1)",  "Dialogue_GetCurrentText(3)",
    "Dialogue_GetChoiceCount(0)",
};

TEST_F(DialogueBindingsTest, ReadersAnswerByModeAndDefaultWithoutContexts)
{
    ASSERT_EQ(tree, 1u);
    struct Case {
        const char* name;
        bool world;
        bool system;
        std::vector<std::string> expected;
    };
    // Between the last two cases only two columns change: the tree's variable and whether the line
    // speaker is active.
    const std::vector<Case> cases = {
        {"no contexts", false, false, {"false", "", "", "0", "", "", "false", "", "", "0", "", "", "0"}},
        // The readers need only the World; the rest need the dialogue system too.
        {"World only", true, false, {"false", "", "", "0", "", "", "false", "Narrator", "Hell", "1", "", "", "0"}},
        {"both", true, true, {"false", "", "", "0", "", "calm", "true", "Narrator", "Hell", "1", "", "", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Services().world = c.world ? &world : nullptr;
        host.Services().dialogue = c.system ? &dialogues : nullptr;
        EXPECT_EQ(Evaluate(kReaders), c.expected);
    }
}

TEST_F(DialogueBindingsTest, ScriptsStartAndDriveATree)
{
    host.Services().world = &world;
    host.Services().dialogue = &dialogues;
    RunSnippet("Dialogue_Start(1); Dialogue_Start(2); Dialogue_Start(3); Dialogue_Start(0);"
               "Dialogue_SetVariable(1, \"mood\", \"tense\");");
    // Only the tree's columns differ from the state before the start. Its speaker and choices can
    // be read at once, while its text is still empty because nothing is revealed yet.
    EXPECT_EQ(Evaluate(kReaders), (std::vector<std::string>{"true", "Guard", "", "2", "No", "tense", "true", "Narrator",
                                                            "Hell", "1", "", "", "0"}));
    // Revealed up to a boundary only: four bytes end inside the "é".
    world.GetComponent<ECS::DialogueComponent>(tree)->revealedChars = 4;
    EXPECT_EQ(Evaluate({"Dialogue_GetCurrentText(1)"}), std::vector<std::string>{"Caf"});
    // The text is six bytes long, so a count of 100 gives all of it.
    world.GetComponent<ECS::DialogueComponent>(tree)->revealedChars = 100;
    EXPECT_EQ(Evaluate({"Dialogue_GetCurrentText(1)"}), std::vector<std::string>{"Caf\xC3\xA9?"});
    // A choice past the count does nothing; a valid one ends the conversation without copying variables back.
    RunSnippet("Dialogue_Choose(1, 2);");
    // The choices have indexes 0 and 1, so 2 must leave the conversation running.
    EXPECT_EQ(Evaluate({"Dialogue_IsActive(1)"}), std::vector<std::string>{"true"});
    RunSnippet("Dialogue_Choose(1, 0);");
    EXPECT_EQ(Evaluate({"Dialogue_IsActive(1)", "Dialogue_GetVariable(1, \"mood\")", "Dialogue_GetChoiceCount(1)"}),
              (std::vector<std::string>{"false", "tense", "0"}));
    // Advancing a line-mode entity or one without a dialogue does nothing.
    RunSnippet("Dialogue_Advance(2); Dialogue_Advance(3); Dialogue_Choose(3, 0);");
    EXPECT_EQ(Evaluate({"Dialogue_GetCurrentText(2)"}), std::vector<std::string>{"Hell"});
    // Two lines have indexes 0 and 1, so 2 means the speaker has finished: no text, and no longer
    // active.
    world.GetComponent<ECS::DialogueComponent>(lines)->currentLineIndex = 2;
    EXPECT_EQ(Evaluate({"Dialogue_GetCurrentText(2)", "Dialogue_IsActive(2)"}),
              (std::vector<std::string>{"", "false"}));
}

} // namespace
} // namespace Orvek::Scripting::Testing
