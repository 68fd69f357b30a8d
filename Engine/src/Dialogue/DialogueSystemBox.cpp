// The dialogue box made of canvas elements: built once per entity, refreshed every update.
#include <algorithm>
#include <cmath>
#include <string>

#include "Dialogue/DialogueSystem.h"
#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/Data/DialogueText.h"

namespace Orvek::ECS {

using GUI::UICanvasComponent;
using GUI::UIElement;
using GUI::UIElementType;

namespace {

// Offsets of the four edges from their anchor lines, not a width and height; Place copies them to
// the element one to one.
struct Edges {
    float left;
    float top;
    float right;
    float bottom;
};

/// Places an element by its anchors and edge offsets. The canvas adds every offset to its anchored edge, so
/// insets from the right and bottom anchor lines are negative here.
void Place(UIElement& element, Math::Vector2 anchorMin, Math::Vector2 anchorMax, Math::Vector2 pivot, Edges edges)
{
    element.anchorMin = anchorMin;
    element.anchorMax = anchorMax;
    element.pivot = pivot;
    element.offsetLeft = edges.left;
    element.offsetTop = edges.top;
    element.offsetRight = edges.right;
    element.offsetBottom = edges.bottom;
}

// Assigns only when the text differs, so a label that stays the same between updates costs a
// compare and no write.
void SetText(UIElement& element, const std::string& text)
{
    if (element.text != text) {
        element.text = text;
    }
}

} // namespace

// Positions and font sizes are read from the box here and not again in RefreshBox, so a later
// change to them shows only after another build. Each call adds new elements and overwrites the
// stored ids, so a second call would leave the earlier elements without an id in the box.
void DialogueSystem::BuildBox(DialogueBoxComponent& box, UICanvasComponent& canvas)
{
    const float p = box.boxPadding;
    // Left edge shared by the name, the text and the choices: padding 16 and a portrait of 96 give
    // 16 + 96 + 16 = 128, without a portrait just 16.
    const float left = box.showPortrait ? p + box.portraitSize + p : p;
    const float rowHeight = box.textFontSize + 8.0f;
    // The name label ends at p + speakerFontSize + 4, so the text starts 4 units below it.
    const float textTop = p + box.speakerFontSize + 8.0f;

    // Across the bottom of the canvas inside the margin, boxHeight tall.
    box.panelElementId = canvas.AddElement(UIElementType::Panel, "DialogueBox", 0);
    if (UIElement* panel = canvas.FindElement(box.panelElementId)) {
        // Both vertical anchors lie on the canvas bottom, so the two offsets alone set the height:
        // boxHeight 180 and boxMargin 20 run from -200 to -20, which is 180 tall.
        Place(*panel, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f},
              {box.boxMargin, -(box.boxHeight + box.boxMargin), -box.boxMargin, -box.boxMargin});
        panel->bgColor = box.boxColor;
        panel->bgAlpha = box.boxAlpha;
        panel->borderRadius = box.boxBorderRadius;
        panel->visible = false;
    }
    const int32_t parent = box.panelElementId;

    // Reset first, so that a build without a portrait keeps no id from an earlier one.
    box.portraitElementId = 0;
    if (box.showPortrait) {
        box.portraitElementId = canvas.AddElement(UIElementType::Image, "Portrait", parent);
        if (UIElement* portrait = canvas.FindElement(box.portraitElementId)) {
            Place(*portrait, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f},
                  {p, p, p + box.portraitSize, p + box.portraitSize});
        }
    }

    box.speakerElementId = canvas.AddElement(UIElementType::Label, "SpeakerName", parent);
    if (UIElement* speaker = canvas.FindElement(box.speakerElementId)) {
        Place(*speaker, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {left, p, -p, p + box.speakerFontSize + 4.0f});
        speaker->fontSize = box.speakerFontSize;
        speaker->textAlignH = 0;
        speaker->textAlignV = 1;
    }

    box.textElementId = canvas.AddElement(UIElementType::Label, "DialogueText", parent);
    if (UIElement* text = canvas.FindElement(box.textElementId)) {
        // The bottom inset of p + 24 keeps the text clear of the continue indicator, whose top
        // edge is p + 20 above the bottom.
        Place(*text, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {left, textTop, -p, -(p + 24.0f)});
        text->fontSize = box.textFontSize;
        text->textColor = box.textColor;
        text->textAlignH = 0;
        text->textAlignV = 0;
    }

    box.continueElementId = canvas.AddElement(UIElementType::Label, "ContinueIndicator", parent);
    if (UIElement* indicator = canvas.FindElement(box.continueElementId)) {
        Place(*indicator, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {-(p + 60.0f), -(p + 20.0f), -p, -p});
        indicator->text = box.continueText;
        indicator->textAlignH = 2;
        indicator->textAlignV = 1;
        indicator->visible = false;
    }

    for (std::size_t i = 0; i < kMaxChoiceButtons; ++i) {
        const int32_t id = canvas.AddElement(UIElementType::Button, "Choice" + std::to_string(i), parent);
        box.choiceElementIds[i] = id;
        if (UIElement* button = canvas.FindElement(id)) {
            // Rows begin where the text begins, which works because RefreshBox hides the text
            // while choices show. With textTop 42, rowHeight 24 and choiceSpacing 4, row 2 runs
            // from 28 * 2 + 42 = 98 to 122.
            const float top = (box.choiceSpacing + rowHeight) * static_cast<float>(i) + textTop;
            Place(*button, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {left, top, -p, top + rowHeight});
            button->bgColor = box.choiceColor;
            button->bgAlpha = 0.8f;
            button->textColor = box.choiceTextColor;
            button->fontSize = box.textFontSize;
            button->borderRadius = 4.0f;
            button->textAlignH = 0;
            button->visible = false;
        }
    }
    box.continueBlinkTimer = 0.0f;
    box.isBuilt = true;
}

void DialogueSystem::RefreshBox(DialogueBoxComponent& box, UICanvasComponent& canvas, const DialogueComponent& dialogue,
                                float dt)
{
    const bool lineMode = dialogue.dialogueTree.nodes.empty();
    const bool hasLine = dialogue.currentLineIndex < dialogue.dialogueLines.size();
    // The index check also guards the read of dialogueLines further down: with currentLineIndex at
    // or past the end, line mode hides the panel and returns before that read.
    const bool shown = lineMode ? !dialogue.dialogueLines.empty() && hasLine : dialogue.isTreeActive;
    UIElement* panel = canvas.FindElement(box.panelElementId);
    if (panel != nullptr) {
        panel->visible = shown;
    }
    if (!shown) {
        return;
    }
    if (UIElement* speaker = canvas.FindElement(box.speakerElementId)) {
        SetText(*speaker, !dialogue.currentSpeaker.empty() ? dialogue.currentSpeaker : dialogue.speakerName);
        speaker->textColor = lineMode ? box.defaultSpeakerColor : dialogue.speakerColor;
    }
    const bool choicesShown = dialogue.isRevealComplete && !dialogue.currentChoices.empty();
    if (UIElement* text = canvas.FindElement(box.textElementId)) {
        const std::string& full = lineMode ? dialogue.dialogueLines[dialogue.currentLineIndex] : dialogue.currentText;
        SetText(*text, GUI::DialogueRevealedText(full, dialogue.revealedChars));
        text->visible = !choicesShown;
    }
    if (box.showPortrait) {
        if (UIElement* portrait = canvas.FindElement(box.portraitElementId)) {
            portrait->imagePath = dialogue.portraitPath;
            portrait->visible = !dialogue.portraitPath.empty();
        }
    }
    if (UIElement* indicator = canvas.FindElement(box.continueElementId)) {
        if (dialogue.isRevealComplete && dialogue.currentChoices.empty()) {
            box.continueBlinkTimer += dt;
            // The sine is positive for the first half of each cycle of 2 / continueBlinkSpeed
            // seconds: at speed 2 the indicator shows for about 0.5 s, then hides for 0.5 s.
            indicator->visible = std::sin(box.continueBlinkTimer * box.continueBlinkSpeed * 3.14159f) > 0.0f;
        } else {
            indicator->visible = false;
            // Back to zero, so that the next wait for a key starts with the visible half of the
            // blink.
            box.continueBlinkTimer = 0.0f;
        }
    }
    // Choices past the sixth get no button: 8 choices give a count of 6. A count of 0 hides the
    // buttons through the same loop.
    const std::size_t count = choicesShown ? std::min(dialogue.currentChoices.size(), kMaxChoiceButtons) : 0;
    for (std::size_t i = 0; i < kMaxChoiceButtons; ++i) {
        UIElement* button = canvas.FindElement(box.choiceElementIds[i]);
        if (button == nullptr) {
            continue;
        }
        button->visible = i < count;
        if (i < count) {
            // A selectedChoice outside the shown rows highlights none of them.
            const bool selected = static_cast<int64_t>(i) == dialogue.selectedChoice;
            SetText(*button, (selected ? "> " : "  ") + dialogue.currentChoices[i].text);
            button->bgAlpha = selected ? 1.0f : 0.6f;
        }
    }
}

} // namespace Orvek::ECS
