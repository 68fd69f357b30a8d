#pragma once

#include <cstdint>

namespace Orvek::Accessibility {

/// The chosen UI font family and text spacing. Switching the family switches the GUI's default font when a
/// GUI context exists; without one the choice is only stored. Main thread only.
class FontLibrary {
public:
    /// 0 default, 1 monospace (the atlas's third font when it has one), 2 dyslexia-friendly (the default font
    /// with wider spacing); any other family is only stored.
    void SetFont(uint8_t family);
    /// Stores the family and the spacings (letter 0..10, word 0..20, line 1..3); does not switch the font.
    void ApplySettings(uint8_t family, float letter, float word, float line);

    uint8_t family = 0;
    float letterSpacing = 0.0f;
    float wordSpacing = 0.0f;
    float lineSpacing = 1.0f;
    bool changed = false; ///< set by every SetFont of a known family
};

} // namespace Orvek::Accessibility
