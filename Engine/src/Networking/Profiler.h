#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace Orvek::Networking {

/// The statistics of one name, in milliseconds.
struct ProfileSample {
    std::string name;
    double lastMs = 0.0;
    double averageMs = 0.0;
    double longestMs = 0.0;
    double totalMs = 0.0;
    uint64_t count = 0;
};

/// Process-wide named timings, kept for inspection. Recorded from the main thread only.
class Profiler {
public:
    /// The one profiler, made on first use from any thread.
    static Profiler& Get();

    void Record(const std::string& name, double durationMs);
    /// The statistics of a name, or null when nothing was recorded under it.
    const ProfileSample* Find(const std::string& name) const;
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    bool m_Enabled = true;
    std::unordered_map<std::string, ProfileSample> m_Samples;
};

/// Times the block it lives in and records the sample under its name when the block is left, also by an exception.
class ProfileScope {
public:
    explicit ProfileScope(std::string name) : m_Name(std::move(name)), m_Start(std::chrono::steady_clock::now()) {}
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    std::string m_Name;
    std::chrono::steady_clock::time_point m_Start;
};

} // namespace Orvek::Networking
