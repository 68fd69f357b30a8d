#pragma once

// Conversations an entity holds and the look of the box they are shown in.

#include "ECS/Components/ComponentValueTypes.h"
#include "ECS/Data/DialogueTree.h"

namespace Orvek::ECS {

/// One choice of a plain (non-tree) conversation.
struct DialogueChoiceOption {
    std::string text;
    std::string nextDialogueId; ///< conversation the choice leads to
};

/// A plain list of lines or a dialogue tree, with the state of the conversation being shown.
struct DialogueComponent {
    std::vector<std::string> dialogueLines;
    uint32_t currentLineIndex = 0;
    uint32_t revealedChars = 0; ///< typewriter progress through the current text
    float revealTimer = 0.0f;
    float charDelay = 0.05f; ///< seconds per revealed character
    bool isRevealing = false;
    bool isRevealComplete = false;
    std::string speakerName;
    std::string portraitPath;
    std::string typeSound;
    bool playTypeSound = true;
    std::vector<DialogueChoiceOption> choices; ///< offered after the last line
    int32_t selectedChoice = 0;
    GUI::DialogueTree dialogueTree; ///< used instead of dialogueLines when it has nodes
    std::map<std::string, std::string> variables;
    bool isTreeActive = false;
    int32_t currentNodeId = 0;
    std::string currentSpeaker;
    std::string currentText;
    Vector3 speakerColor{1.0f, 1.0f, 1.0f};
    std::vector<GUI::DialogueChoice> currentChoices;
};

inline constexpr size_t kMaxDialogueChoiceButtons = 6;

/// The look of the box a conversation is shown in, and the canvas elements it was built from.
struct DialogueBoxComponent {
    float boxHeight = 200.0f; ///< pixels
    float boxMargin = 20.0f;
    float boxPadding = 16.0f;
    Vector3 boxColor{0.05f, 0.05f, 0.08f};
    float boxAlpha = 0.92f;
    float boxBorderRadius = 8.0f;
    float speakerFontSize = 20.0f;
    Vector3 defaultSpeakerColor{0.9f, 0.85f, 0.5f};
    float textFontSize = 17.0f;
    Vector3 textColor{0.9f, 0.9f, 0.9f};
    bool showPortrait = true;
    float portraitSize = 96.0f;
    float choiceSpacing = 6.0f;
    Vector3 choiceColor{0.15f, 0.15f, 0.2f};
    Vector3 choiceTextColor{0.85f, 0.85f, 0.85f};
    std::string continueText = ">>>";
    float continueBlinkSpeed = 2.0f;
    bool isBuilt = false; ///< the elements exist in the entity's canvas
    int32_t panelElementId = 0;
    int32_t speakerElementId = 0;
    int32_t textElementId = 0;
    int32_t portraitElementId = 0;
    int32_t continueElementId = 0;
    std::array<int32_t, kMaxDialogueChoiceButtons> choiceElementIds{};
    float continueBlinkTimer = 0.0f;
};

} // namespace Orvek::ECS
