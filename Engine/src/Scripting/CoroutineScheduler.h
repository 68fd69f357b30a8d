#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class asIScriptContext;
class asIScriptObject;

namespace Orvek::Scripting {

/// What a suspended coroutine waits for.
enum class CoroutineWaitKind : uint8_t { Seconds = 0, Frames = 1, Predicate = 2, EndOfFrame = 3 };

/// One suspended script method.
struct CoroutineRecord {
    asIScriptContext* context = nullptr; ///< owned; null once finished
    CoroutineWaitKind waitKind = CoroutineWaitKind::Seconds;
    float secondsLeft = 0.0f;
    uint32_t framesLeft = 0;
    std::function<bool()> predicate;
    bool finished = false;
    uint64_t ownerEntity = 0;
    uint32_t id = 0;
    asIScriptObject* object = nullptr; ///< one reference, kept while the coroutine lives; may be null
};

/// Most coroutines alive at once.
inline constexpr uint32_t kMaxCoroutines = 4096;

/// Keeps suspended script contexts and resumes each when its wait is over. Main thread only.
class CoroutineScheduler {
public:
    CoroutineScheduler() = default;
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    /// Takes ownership of a suspended context (and of one reference to object, when given); waits 0 seconds.
    /// Returns the coroutine's id, or 0 when refused (the context is then aborted and released).
    uint32_t StartCoroutine(asIScriptContext* context, uint64_t ownerEntity, asIScriptObject* object = nullptr);
    /// Advances seconds and frame waits and resumes the coroutines whose wait is over.
    void Update(float dt);
    /// Resumes the coroutines that wait for the end of the frame.
    void ProcessEndOfFrame();
    /// Continues the record's execution from its last yield.
    void ResumeCoroutine(std::size_t index);
    void RemoveFinished();
    /// Aborts and drops every coroutine without running more of its code; ids keep counting.
    void Clear();

    /// Makes the coroutine with that id wait until the predicate returns true (checked once per Update).
    void WaitUntil(uint32_t id, std::function<bool()> predicate);
    /// Sets the wait of the coroutine with that id (used when a coroutine yields in its first run).
    void SetWait(uint32_t id, CoroutineWaitKind kind, float seconds, uint32_t frames);

    /// Yields of the coroutine being resumed; nothing outside a resume.
    static void YieldSeconds(float seconds);
    static void YieldFrames(uint32_t frames);
    static void YieldEndOfFrame();

    const std::vector<CoroutineRecord>& GetRecords() const { return records; }

    /// The wait a coroutine asked for in its first run, before the scheduler held it.
    struct FirstRunWait {
        bool yielded = false;
        CoroutineWaitKind kind = CoroutineWaitKind::Seconds;
        float seconds = 0.0f;
        uint32_t frames = 0;
    };
    /// Marks the context as running its first run, so that a yield suspends it; null ends the mark.
    static void BeginFirstRun(asIScriptContext* context);
    static FirstRunWait EndFirstRun();

private:
    void ReleaseRecord(CoroutineRecord& record);
    template <typename Visit>
    void Pass(Visit&& shouldResume);

    std::vector<CoroutineRecord> records;
    uint32_t nextId = 1;
};

} // namespace Orvek::Scripting
