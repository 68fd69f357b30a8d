#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// The typewriter reveal of dialogue text counts bytes but moves and cuts only on UTF-8 character
// boundaries: a cut inside a character would put invalid text on screen and into saves.
namespace Orvek::GUI {

inline bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

/// The byte count of the longest prefix of text within revealed bytes that ends on a character boundary.
inline std::size_t DialogueRevealEnd(const std::string& text, std::size_t revealed)
{
    std::size_t end = std::min(revealed, text.size());
    while (end > 0 && end < text.size() && IsUtf8Continuation(text[end])) {
        --end;
    }
    return end;
}

/// Where the character after position ends: one whole character more than position reveals.
inline std::size_t DialogueNextCharacterEnd(const std::string& text, std::size_t position)
{
    std::size_t end = std::min(position, text.size());
    if (end < text.size()) {
        ++end;
    }
    while (end < text.size() && IsUtf8Continuation(text[end])) {
        ++end;
    }
    return end;
}

/// The revealed part of text: at most revealed bytes, never ending inside a character.
inline std::string DialogueRevealedText(const std::string& text, std::size_t revealed)
{
    return text.substr(0, DialogueRevealEnd(text, revealed));
}

} // namespace Orvek::GUI
