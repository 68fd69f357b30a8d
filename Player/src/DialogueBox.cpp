/*
 * Turns a dialogue component into a plain view and draws that view as a text box near the bottom
 * of the screen, with a second box for the choices. ViewDialogue makes the decisions about what is
 * visible, without any GUI call, and the view overload of DrawDialogueBox only lays it out. The
 * services overload joins the two and is the one that checks that a GUI frame is open. Nothing
 * here changes the dialogue; typing progress and selection are only read.
 */
#include "DialogueBox.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ECS/Components/DialogueComponents.h"
#include "ECS/Data/DialogueText.h"
#include "ECS/World.h"
#include "GuiLayerService.h"
#include "PlayerServices.h"
#include "WorldService.h"

namespace {

// Shared by both boxes. Their place and size are set anew each frame, so they cannot be moved or
// resized and nothing is saved for them; they also take no focus or navigation when they appear.
constexpr ImGuiWindowFlags kBoxFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
constexpr float kBoxHeight = 140.0f;

// Dialogue text comes from the game's files: always drawn through "%s".
void ColouredText(const ImVec4& colour, const char* format, const std::string& text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::Text(format, text.c_str());
    ImGui::PopStyleColor();
}

} // namespace

std::optional<DialogueBoxView> ViewDialogue(const Orvek::ECS::DialogueComponent& dialogue)
{
    DialogueBoxView view;
    view.typing = dialogue.isRevealing;
    view.lineComplete = dialogue.isRevealComplete;
    view.selectedChoice = dialogue.selectedChoice;
    // A component with tree nodes is read as a tree and its plain lines are ignored, even while
    // the tree is inactive and nothing is shown.
    if (!dialogue.dialogueTree.nodes.empty()) {
        if (!dialogue.isTreeActive) {
            return std::nullopt;
        }
        view.speaker = dialogue.currentSpeaker;
        view.text = Orvek::GUI::DialogueRevealedText(dialogue.currentText, dialogue.revealedChars);
        for (const Orvek::GUI::DialogueChoice& choice : dialogue.currentChoices) {
            view.choices.push_back(choice.text);
        }
        // A tree node offers its choices as soon as its text is complete; the last-line condition
        // further down applies to plain lines only.
        view.showChoices = view.lineComplete && !view.choices.empty();
        return view;
    }
    // Also covers a component with no lines at all, and guards the indexing below.
    if (dialogue.currentLineIndex >= dialogue.dialogueLines.size()) {
        return std::nullopt; // the conversation is over
    }
    view.speaker = dialogue.speakerName;
    view.text =
        Orvek::GUI::DialogueRevealedText(dialogue.dialogueLines[dialogue.currentLineIndex], dialogue.revealedChars);
    for (const Orvek::ECS::DialogueChoiceOption& choice : dialogue.choices) {
        view.choices.push_back(choice.text);
    }
    // With three lines only index 2 passes, as 2 + 1 >= 3. On earlier lines the choices are in the
    // view but showChoices stays false, so the box prompts for the next line instead.
    const bool lastLine = static_cast<size_t>(dialogue.currentLineIndex) + 1 >= dialogue.dialogueLines.size();
    view.showChoices = view.lineComplete && !view.choices.empty() && lastLine;
    return view;
}

void DrawDialogueBox(const DialogueBoxView& view)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // On a 1280 x 720 display the box is 960 wide and starts at x 160 and y 550, leaving 30 pixels
    // below it.
    const float boxWidth = 0.75f * display.x;
    const float boxX = (display.x - boxWidth) * 0.5f;
    const float boxY = display.y - kBoxHeight - 30.0f;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.05f, 0.05f, 0.10f, 0.92f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.40f, 0.45f, 0.65f, 0.80f));

    ImGui::SetNextWindowPos(ImVec2(boxX, boxY), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(boxWidth, kBoxHeight));
    if (ImGui::Begin("##DialogueBox", nullptr, kBoxFlags)) {
        if (!view.speaker.empty()) {
            ColouredText(ImVec4(0.6f, 0.75f, 1.0f, 1.0f), "%s", view.speaker);
            ImGui::Separator();
            ImGui::Spacing();
        }
        if (!view.text.empty()) {
            ImGui::PushTextWrapPos(boxWidth);
            ColouredText(ImVec4(0.95f, 0.95f, 0.98f, 1.0f), "%s", view.text);
            ImGui::PopTextWrapPos();
        }
        const double time = ImGui::GetTime();
        if (view.typing) {
            ImGui::SameLine(0.0f, 0.0f);
            // The cursor blinks: the remainder runs from 0 to 2 in two thirds of a second, so it
            // shows for one third and hides for the next.
            if (std::fmod(time * 3.0, 2.0) < 1.0) {
                ImGui::TextColored(ImVec4(0.7f, 0.8f, 1.0f, 0.8f), "_");
            }
        }
        if (view.lineComplete && !view.showChoices) {
            // The prompt pulses between alpha 0.4 and 1.0.
            const float alpha = static_cast<float>(std::sin(time * 4.0) * 0.3 + 0.7);
            // 124 is the box height of 140 less the bottom padding of 16, so the prompt sits on
            // the last line whatever the length of the text.
            ImGui::SetCursorPosY(124.0f - ImGui::GetTextLineHeight());
            ImGui::TextColored(ImVec4(0.5f, 0.6f, 0.8f, alpha), "[Space]");
        }
    }
    // ImGui requires End after each Begin, even one that returned false, so it stands outside the
    // condition.
    ImGui::End();

    if (view.showChoices) {
        // 28 for each choice plus the padding of 16 above and below: three choices give 116. On
        // the 1280 x 720 display that box starts at x 810 and y 426, ending 8 above the text box.
        const float height = static_cast<float>(view.choices.size()) * 28.0f + 32.0f;
        ImGui::SetNextWindowPos(ImVec2(boxX + boxWidth - 300.0f - 10.0f, boxY - height - 8.0f), ImGuiCond_Always,
                                ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, height));
        if (ImGui::Begin("##ChoiceBox", nullptr, kBoxFlags)) {
            for (size_t i = 0; i < view.choices.size(); ++i) {
                // Compared as a signed number, so a negative selection marks no choice.
                if (static_cast<int64_t>(i) == view.selectedChoice) {
                    ColouredText(ImVec4(1.0f, 1.0f, 0.6f, 1.0f), "> %s", view.choices[i]);
                } else {
                    ColouredText(ImVec4(0.7f, 0.7f, 0.75f, 1.0f), "  %s", view.choices[i]);
                }
            }
        }
        ImGui::End();
    }
    // Popped only here because the choice box uses the same style; the counts must match the two
    // colours and three variables pushed above.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

void DrawDialogueBox(PlayerServices& services)
{
    Orvek::ECS::World* world = services.Get<WorldService>().World();
    const Orvek::ECS::Entity entity = services.State().activeDialogueEntity;
    // The frame check matters most: the drawing calls are only valid between the start and end of
    // a GUI frame.
    if (!services.Get<GuiLayerService>().FrameOpen() || services.State().splashPending || world == nullptr ||
        entity == Orvek::ECS::kNullEntity) {
        return;
    }
    // The active entity may have no dialogue component, and a finished conversation gives no view;
    // in both cases nothing is drawn.
    if (const Orvek::ECS::DialogueComponent* dialogue = world->GetComponent<Orvek::ECS::DialogueComponent>(entity)) {
        if (const std::optional<DialogueBoxView> view = ViewDialogue(*dialogue)) {
            DrawDialogueBox(*view);
        }
    }
}
