/*
 * Keeps running timing statistics per name in one process-wide table, which a ProfileScope feeds
 * with its elapsed milliseconds when it is destroyed.
 */
#include "Networking/Profiler.h"

namespace Orvek::Networking {

Profiler& Profiler::Get()
{
    static Profiler sProfiler;
    return sProfiler;
}

void Profiler::Record(const std::string& name, double durationMs)
{
    if (!m_Enabled) {
        return;
    }
    // The first recording of a name creates a zeroed sample here, so count is at least 1 before
    // the division below.
    ProfileSample& sample = m_Samples[name];
    sample.name = name;
    ++sample.count;
    sample.lastMs = durationMs;
    sample.totalMs += durationMs;
    sample.averageMs = sample.totalMs / static_cast<double>(sample.count);
    if (durationMs > sample.longestMs) {
        sample.longestMs = durationMs;
    }
}

const ProfileSample* Profiler::Find(const std::string& name) const
{
    const auto found = m_Samples.find(name);
    // The pointer survives later insertions, since unordered_map never moves its elements.
    return found != m_Samples.end() ? &found->second : nullptr;
}

ProfileScope::~ProfileScope()
{
    const auto elapsed = std::chrono::steady_clock::now() - m_Start;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    Profiler::Get().Record(m_Name, static_cast<double>(nanoseconds) / 1'000'000.0);
}

} // namespace Orvek::Networking
