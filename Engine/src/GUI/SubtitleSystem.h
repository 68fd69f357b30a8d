#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "Math/Vector3.h"

namespace Orvek::GUI {

/// One queued line: spoken text with its speaker, or a bracketed caption of a sound.
struct SubtitleEntry {
    std::string text;
    std::string speaker;                   ///< empty for captions
    Math::Vector3 color{1.0f, 1.0f, 1.0f}; ///< of the speaker label
    float duration = 3.0f;                 ///< seconds
    float remaining = 3.0f;                ///< seconds; starts at duration
    bool isCaption = false;
    int32_t direction = 0; ///< captions: 0 none, 1 left, 2 right, 3 above, 4 below, 5 around
};

/// A short queue of subtitles and captions drawn in a translucent box near the bottom of the screen. Lines
/// expire after their duration and fade during their last half second. Main thread only.
class SubtitleSystem {
public:
    /// Adds a line when subtitles are enabled; the oldest lines beyond maxLines go at once.
    void Show(const std::string& text, const std::string& speaker, const Math::Vector3& color, float duration);
    /// Adds a caption when captions are enabled.
    void ShowCaption(const std::string& text, int32_t direction, float duration);
    /// Counts every line down; expired lines leave from the front only, so one behind a live line waits.
    void Update(float dt);
    /// Draws the queue on the GUI's foreground draw list; inside a GUI frame.
    void Render(uint32_t width, uint32_t height) const;
    /// Removes every line and frees the queue's storage.
    void Clear();

    /// The mark of a caption's direction ("< ", "> ", "^ ", "v ", "~ "); empty for 0 and unknown values.
    static const char* DirectionMark(int32_t direction);
    /// Opacity of a line: 2 x remaining in the last half second, else 1.
    static float LineAlpha(float remaining);

    const std::deque<SubtitleEntry>& Entries() const { return m_Entries; }

    bool subtitlesEnabled = false;
    bool captionsEnabled = false;
    float fontSize = 24.0f;         ///< pixels; sets line spacing and padding, not the drawn text size
    float backgroundOpacity = 0.7f; ///< of the black box
    bool showSpeaker = true;        ///< "Speaker: " before a subtitle
    bool showDirection = false;     ///< the direction mark before a caption
    uint32_t maxLines = 4;          ///< older lines are dropped
    float verticalPosition = 0.85f; ///< bottom edge of the box, fraction of the screen height

private:
    void Append(SubtitleEntry entry);

    std::deque<SubtitleEntry> m_Entries; ///< oldest first
};

} // namespace Orvek::GUI
