/*
 * Checks the dialogue box in two halves that meet in DialogueBoxView. ViewDialogue turns a
 * DialogueComponent into an optional view, which needs no GUI; DrawDialogueBox turns a hand-built
 * view into ImGui windows, whose places and vertex colours are read back after a headless frame.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <vector>

#include "DialogueBox.h"
#include "ECS/Components/DialogueComponents.h"
#include "Support/HeadlessGui.h"

namespace {

using Orvek::ECS::DialogueComponent;

// revealedChars is 100, more than the bytes of any line here, so the text comes out whole even
// when complete is false; the flag alone then decides whether the last line offers its choices.
DialogueComponent Simple(uint32_t line, bool complete)
{
    DialogueComponent dialogue;
    dialogue.speakerName = "Guard";
    dialogue.dialogueLines = {"Halt!", "Who goes there?", "Speak."};
    dialogue.choices = {{"A friend", ""}, {"Nobody", ""}};
    dialogue.currentLineIndex = line;
    dialogue.revealedChars = 100;
    dialogue.isRevealComplete = complete;
    dialogue.isRevealing = !complete;
    return dialogue;
}

TEST(DialogueBoxTest, WhatTheBoxShowsOfAConversation)
{
    struct Case {
        const char* name;
        DialogueComponent dialogue;
        bool shown;
        std::string speaker, text;
        bool showChoices;
    };
    DialogueComponent partial = Simple(1, false);
    partial.revealedChars = 3;
    DialogueComponent utf8 = Simple(0, false);
    // Five bytes: C3 A9 74 C3 A9. A count of 4 would end after the second C3, half a character, so
    // the view falls back to three bytes and shows the first two characters.
    utf8.dialogueLines[0] = "\xC3\xA9t\xC3\xA9";
    utf8.revealedChars = 4; // inside the second two-byte character
    DialogueComponent tree;
    tree.dialogueTree.nodes.resize(2);
    tree.dialogueLines = {"ignored"};
    // Copied before activation, so tree stays the inactive case: having nodes hides its line,
    // which a plain conversation would show.
    DialogueComponent activeTree = tree;
    activeTree.isTreeActive = true;
    activeTree.currentSpeaker = "Oracle";
    activeTree.currentText = "Choose.";
    activeTree.revealedChars = 7;
    activeTree.isRevealComplete = true;
    activeTree.currentChoices.resize(3);
    DialogueComponent noSpeaker = Simple(0, true);
    noSpeaker.speakerName.clear();
    const Case cases[] = {
        {"the first line, complete: no choices yet", Simple(0, true), true, "Guard", "Halt!", false},
        {"the last line, still typing", Simple(2, false), true, "Guard", "Speak.", false},
        {"the last line, complete: the choices", Simple(2, true), true, "Guard", "Speak.", true},
        {"a finished conversation", Simple(3, true), false, "", "", false},
        {"far past the end", Simple(4000000000u, true), false, "", "", false},
        {"the reveal counts bytes", partial, true, "Guard", "Who", false},
        {"a count inside a character stops before it", utf8, true, "Guard", "\xC3\xA9t", false},
        {"a tree without an active node, lines or not", tree, false, "", "", false},
        {"an active tree node", activeTree, true, "Oracle", "Choose.", true},
        {"no speaker", noSpeaker, true, "", "Halt!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DialogueBoxView> view = ViewDialogue(c.dialogue);
        // An assert because the checks below depend on it; a mismatch ends the whole test, so
        // later rows do not run.
        ASSERT_EQ(view.has_value(), c.shown);
        if (view) {
            EXPECT_EQ(view->speaker, c.speaker);
            EXPECT_EQ(view->text, c.text);
            EXPECT_EQ(view->showChoices, c.showChoices);
        }
    }
}

TEST(DialogueBoxTest, TheChoiceBoxSitsAboveTheRightEndAndMarksOnlyAListedSelection)
{
    Orvek::Testing::HeadlessGui gui(1200.0f, 800.0f);
    DialogueBoxView view;
    view.speaker = "Guard";
    view.text = "Pick one %s %n"; // game text, never a format
    view.lineComplete = true;
    view.choices = {"Left", "Right", "Back"};
    view.showChoices = true;
    view.selectedChoice = 1;
    gui.Frame([&]() { DrawDialogueBox(view); });
    ImGuiWindow* box = ImGui::FindWindowByName("##DialogueBox");
    ImGuiWindow* choices = ImGui::FindWindowByName("##ChoiceBox");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(choices, nullptr);
    EXPECT_FLOAT_EQ(box->Pos.x, 150.0f);
    EXPECT_FLOAT_EQ(box->Pos.y, 800.0f - 140.0f - 30.0f);
    EXPECT_FLOAT_EQ(box->Size.x, 900.0f);
    EXPECT_FLOAT_EQ(choices->Size.y, 116.0f);
    // 124 is the choice box's height of 116 plus a gap of 8: it spans y 506 to 622, and the
    // dialogue box starts at 630.
    EXPECT_FLOAT_EQ(box->Pos.y - choices->Pos.y, 124.0f);
    // The left edge is at 740; 300 further is 1040, 10 short of the dialogue box's right edge at
    // 1050.
    EXPECT_FLOAT_EQ(choices->Pos.x, 150.0f + 900.0f - 300.0f - 10.0f);

    // The highlight colour appears for a listed selection and not for one outside the list.
    const ImU32 highlight = ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 0.6f, 1.0f));
    // Looks for the exact packed colour among the vertices of the last frame, so it must be called
    // after gui.Frame has produced the draw data.
    const auto highlighted = [&]() {
        for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
            for (const ImDrawVert& vertex : list->VtxBuffer) {
                if (vertex.col == highlight) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(highlighted());
    // Three choices have the indices 0 to 2, so 3 is the first one past the end.
    view.selectedChoice = 3;
    gui.Frame([&]() { DrawDialogueBox(view); });
    EXPECT_FALSE(highlighted());
    view.selectedChoice = -1;
    gui.Frame([&]() { DrawDialogueBox(view); });
    EXPECT_FALSE(highlighted());
}

} // namespace
