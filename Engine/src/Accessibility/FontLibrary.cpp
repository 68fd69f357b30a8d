/*
 * Maps a font family number to a font already loaded in the GUI's atlas and keeps the text
 * spacings beside it. SetFont switches the default font and raises the changed flag, while
 * ApplySettings only overwrites the stored values and leaves both the font and the flag alone.
 */
#include "Accessibility/FontLibrary.h"

#include <imgui.h>

#include <algorithm>

#include "Logging/Logger.h"

namespace Orvek::Accessibility {

namespace {

/// Makes the atlas's font at index (or its first, when it has fewer) the GUI's default; nothing without a GUI
/// context or fonts.
void UseAtlasFont(int index)
{
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas == nullptr || atlas->Fonts.Size == 0) {
        return;
    }
    // Index 2 needs an atlas of at least three fonts; with two, the first one is used.
    ImGui::GetIO().FontDefault = atlas->Fonts[index < atlas->Fonts.Size ? index : 0];
}

} // namespace

void FontLibrary::SetFont(uint8_t newFamily)
{
    family = newFamily;
    switch (newFamily) {
    case 0:
        UseAtlasFont(0);
        ORVEK_LOG_INFO(EDITOR, "FontLibrary: Set to Default font");
        break;
    case 1:
        UseAtlasFont(2);
        ORVEK_LOG_INFO(EDITOR, "FontLibrary: Set to Monospace font");
        break;
    case 2:
        UseAtlasFont(0);
        // The spacings are only ever raised here: a letter spacing of 0 becomes 2, but one of 3
        // stays 3.
        letterSpacing = std::max(letterSpacing, 2.0f);
        wordSpacing = std::max(wordSpacing, 4.0f);
        lineSpacing = std::max(lineSpacing, 1.5f);
        ORVEK_LOG_INFO(EDITOR,
                       "FontLibrary: OpenDyslexic font not embedded — using default with dyslexia-friendly spacing "
                       "(letter=%.1f, word=%.1f, line=%.1f)",
                       static_cast<double>(letterSpacing), static_cast<double>(wordSpacing),
                       static_cast<double>(lineSpacing));
        break;
    default: return;
    }
    changed = true;
}

void FontLibrary::ApplySettings(uint8_t newFamily, float letter, float word, float line)
{
    family = newFamily;
    // Out-of-range values are pulled to the nearest bound, so a word spacing of 25 is stored as
    // 20.
    letterSpacing = std::clamp(letter, 0.0f, 10.0f);
    wordSpacing = std::clamp(word, 0.0f, 20.0f);
    lineSpacing = std::clamp(line, 1.0f, 3.0f);
}

} // namespace Orvek::Accessibility
