#include "Renderer/DeferredReleaseQueue.h"

#include <utility>

namespace Orvek::Renderer {

void DeferredReleaseQueue::Enqueue(std::function<void()> release)
{
    if (release) {
        entries.push_back({frameSerial, std::move(release)});
    }
}

void DeferredReleaseQueue::OnFrameBegun()
{
    ++frameSerial;
    // Entries stamped in frame F were last usable by frame F; its fence has signalled once F + N begins.
    std::vector<Entry> due;
    std::vector<Entry> kept;
    for (Entry& entry : entries) {
        (entry.frame + framesInFlight <= frameSerial ? due : kept).push_back(std::move(entry));
    }
    entries = std::move(kept);
    for (Entry& entry : due) {
        entry.release();
    }
}

void DeferredReleaseQueue::ReleaseAll()
{
    std::vector<Entry> due = std::move(entries);
    entries.clear();
    for (Entry& entry : due) {
        entry.release();
    }
}

} // namespace Orvek::Renderer
