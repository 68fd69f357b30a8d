#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PlayerServices;

namespace Orvek::ECS {
struct DialogueComponent;
}

/// What the dialogue box shows of one conversation.
struct DialogueBoxView {
    std::string speaker;
    std::string text; ///< the bytes revealed so far
    bool typing = false;
    bool lineComplete = false;
    std::vector<std::string> choices; ///< shown only when showChoices
    bool showChoices = false;
    int32_t selectedChoice = 0; ///< outside the list highlights nothing
};

/// The view of a conversation's state; nothing for a finished simple dialogue or a tree without an active
/// node.
std::optional<DialogueBoxView> ViewDialogue(const Orvek::ECS::DialogueComponent& dialogue);
/// Draws the box and, when choices are shown, the choice box above its right end; inside a GUI frame.
void DrawDialogueBox(const DialogueBoxView& view);
/// The dialogue box's render step: the active dialogue entity's conversation, after the splash.
void DrawDialogueBox(PlayerServices& services);
