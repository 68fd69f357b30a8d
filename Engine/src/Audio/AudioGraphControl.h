#pragma once

#include <string>

namespace Orvek::Audio {

/// The running audio graph as game code drives it: events, parameters and a stop. Its owner attaches the sound
/// service, sets the graph and advances it.
class IAudioGraphControl {
public:
    virtual ~IAudioGraphControl() = default;

    /// Executes every event node of that name, in node order.
    virtual void TriggerEvent(const std::string& name) = 0;
    /// Stores the value and executes the threshold nodes it crosses upward; nothing without a graph.
    virtual void SetParameter(const std::string& name, float value) = 0;
    /// 0 when unset.
    virtual float GetParameter(const std::string& name) const = 0;
    /// Stops every voice the graph started and drops the delayed plays.
    virtual void StopAll() = 0;
};

} // namespace Orvek::Audio
