/*
 * Keeps a short queue of timed text announcements and draws the front one as a strip along the
 * bottom of the screen. Announcing inserts by urgency and trims the queue, updating ages the
 * entries and removes expired ones, and rendering only reads the result. The remaining time of an
 * entry decides both when it leaves and how strongly it is drawn.
 */
#include "Accessibility/Announcer.h"

#include <imgui.h>

#include <algorithm>

#include "Logging/Logger.h"

namespace Orvek::Accessibility {

namespace {

struct Rgb {
    int r, g, b;
};

Rgb StripeColour(AnnouncementPriority priority)
{
    switch (priority) {
    case AnnouncementPriority::ACTION: return {100, 220, 100};
    case AnnouncementPriority::WARNING: return {255, 180, 50};
    case AnnouncementPriority::CRITICAL: return {255, 80, 80};
    case AnnouncementPriority::INFO:
    // Values outside the enum look like INFO, matching the name PriorityName gives them.
    default: return {100, 180, 255};
    }
}

} // namespace

void AccessibilityAnnouncer::Announce(const std::string& text, AnnouncementPriority priority)
{
    Announcement announcement{text, priority, displayDuration};
    if (priority == AnnouncementPriority::WARNING || priority == AnnouncementPriority::CRITICAL) {
        // The newest urgent message shows at once, even ahead of an earlier CRITICAL one.
        m_Queue.push_front(std::move(announcement));
    } else {
        m_Queue.push_back(std::move(announcement));
    }
    while (m_Queue.size() > kMaxQueued) {
        // Trimming takes the back, so when the queue is full a new INFO or ACTION entry is itself
        // the one dropped.
        m_Queue.pop_back();
    }
    if (logAnnouncements) {
        ORVEK_LOG_INFO(EDITOR, "[Announce/%s] %s", PriorityName(priority), text.c_str());
    }
}

void AccessibilityAnnouncer::Update(float dt)
{
    for (Announcement& announcement : m_Queue) {
        // Waiting entries age too, so one can expire behind the front without being shown.
        announcement.remaining -= dt;
    }
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [](const Announcement& announcement) { return announcement.remaining <= 0.0f; }),
                  m_Queue.end());
}

const char* AccessibilityAnnouncer::PriorityName(AnnouncementPriority priority)
{
    switch (priority) {
    case AnnouncementPriority::INFO: return "INFO";
    case AnnouncementPriority::ACTION: return "ACTION";
    case AnnouncementPriority::WARNING: return "WARNING";
    case AnnouncementPriority::CRITICAL: return "CRITICAL";
    }
    return "INFO";
}

// Full strength until 0.5 remains, then linear to nothing: 0.25 left gives 0.5.
float AccessibilityAnnouncer::Fade(float remaining) { return std::min(2.0f * std::max(remaining, 0.0f), 1.0f); }

void AccessibilityAnnouncer::Render() const
{
    if (!enabled || m_Queue.empty()) {
        return;
    }
    const Announcement& front = m_Queue.front();
    const float fade = Fade(front.remaining);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
    const float top = display.y - (lineHeight + 8.0f);
    // Scales each colour's own alpha so that the parts fade together: at 0.5, 200 becomes 100 and
    // 255 becomes 127.
    const auto alpha = [fade](float full) { return static_cast<int>(full * fade); };

    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(0.0f, top), ImVec2(display.x, display.y), IM_COL32(20, 20, 30, alpha(200.0f)));
    const Rgb stripe = StripeColour(front.priority);
    list->AddRectFilled(ImVec2(0.0f, top), ImVec2(4.0f, display.y),
                        IM_COL32(stripe.r, stripe.g, stripe.b, alpha(255.0f)));
    list->AddText(ImVec2(12.0f, top + 4.0f), IM_COL32(220, 220, 220, alpha(255.0f)), front.text.c_str());
}

// Swapping with an empty temporary also gives up the queue's storage, which clear() need not do.
void AccessibilityAnnouncer::Clear() { std::deque<Announcement>().swap(m_Queue); }

} // namespace Orvek::Accessibility
