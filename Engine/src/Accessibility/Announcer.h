#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace Orvek::Accessibility {

enum class AnnouncementPriority : uint8_t { INFO = 0, ACTION = 1, WARNING = 2, CRITICAL = 3 };

struct Announcement {
    std::string text;
    AnnouncementPriority priority = AnnouncementPriority::INFO;
    float remaining = 3.0f; ///< seconds
};

/// Stands in for a screen reader: queues short announcements by priority and shows the front one as a banner
/// along the bottom edge of the screen. Announcements are queued and counted down whether or not the
/// announcer is enabled; enabled only decides whether the banner is drawn. Main thread only.
class AccessibilityAnnouncer {
public:
    static constexpr size_t kMaxQueued = 5;

    /// WARNING and CRITICAL go in front of everything queued, INFO and ACTION behind; the back one goes
    /// beyond five.
    void Announce(const std::string& text, AnnouncementPriority priority);
    /// Counts every queued announcement down together and removes the expired ones wherever they stand.
    void Update(float dt);
    /// Draws the front announcement on the GUI's foreground draw list when enabled; inside a GUI frame.
    void Render() const;
    /// Removes every announcement and frees the queue's storage.
    void Clear();

    /// "INFO", "ACTION", "WARNING", "CRITICAL".
    static const char* PriorityName(AnnouncementPriority priority);
    /// Opacity of the banner: full until the last half second.
    static float Fade(float remaining);

    const std::deque<Announcement>& Queue() const { return m_Queue; }

    bool enabled = false;
    bool logAnnouncements = false;
    float displayDuration = 3.0f; ///< seconds

private:
    std::deque<Announcement> m_Queue; ///< front first
};

} // namespace Orvek::Accessibility
