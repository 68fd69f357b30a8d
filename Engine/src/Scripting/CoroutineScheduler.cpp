/*
 * Holds suspended AngelScript contexts and continues each one when its wait ends. A script yield
 * reaches the static Yield functions, which know no scheduler, so file-level variables name the
 * coroutine being served: ResumeCoroutine sets them around each execution and puts the old values
 * back. Update and ProcessEndOfFrame share Pass, which picks the records to resume and afterwards
 * drops the finished ones. A coroutine's first run happens before it has a record, so
 * BeginFirstRun and EndFirstRun bracket that run and hand its wait to the caller.
 */
#include "Scripting/CoroutineScheduler.h"

#include <angelscript.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "Logging/Logger.h"
#include "Scripting/ScriptEngine.h"

namespace Orvek::Scripting {

namespace {

// The coroutine being served. The record is addressed by index because coroutines started while it runs
// grow the list and would move it.
CoroutineScheduler* sCurrentScheduler = nullptr;
asIScriptContext* sCurrentContext = nullptr;
std::vector<CoroutineRecord>* sCurrentRecords = nullptr;
std::size_t sCurrentIndex = 0;

// Set between BeginFirstRun and EndFirstRun. The wait is parked in sFirstRunWait because there is
// no record yet to hold it.
asIScriptContext* sFirstRunContext = nullptr;
CoroutineScheduler::FirstRunWait sFirstRunWait;

// Looks the record up anew on each call, as a pointer kept across script code could dangle. The
// context comparison catches a list that was cleared and refilled, where the index is in range but
// names another coroutine.
CoroutineRecord* CurrentRecord()
{
    if (sCurrentRecords == nullptr || sCurrentIndex >= sCurrentRecords->size()) {
        return nullptr;
    }
    CoroutineRecord& record = (*sCurrentRecords)[sCurrentIndex];
    return record.context == sCurrentContext ? &record : nullptr;
}

/// Records the wait on the resumed coroutine, or on one in its first run, and suspends it.
void Yield(CoroutineWaitKind kind, float seconds, uint32_t frames)
{
    // The first run is tested before the resumed coroutine: a coroutine being resumed may start
    // another, and the yield then belongs to the inner, active context.
    asIScriptContext* active = asGetActiveContext();
    if (active != nullptr && active == sFirstRunContext) {
        sFirstRunWait = {true, kind, seconds, frames};
        active->Suspend();
        return;
    }
    if (sCurrentScheduler == nullptr || sCurrentContext == nullptr) {
        return;
    }
    CoroutineRecord* record = CurrentRecord();
    if (record == nullptr) {
        return;
    }
    // Suspend only asks the context to stop, which it does once this native call has returned to
    // the script, so the wait is in place before control comes back to ResumeCoroutine.
    record->waitKind = kind;
    record->secondsLeft = seconds;
    record->framesLeft = frames;
    sCurrentContext->Suspend();
}

// User data slot 0 holds a heap-allocated counter owned by the context. SetUserData returns the
// old pointer while clearing the slot, and deleting null is harmless, so a context without a
// counter passes too.
void FreeContext(asIScriptContext* context)
{
    delete static_cast<std::atomic<uint32_t>*>(context->SetUserData(nullptr, 0));
    context->Release();
}

} // namespace

CoroutineScheduler::~CoroutineScheduler() { Clear(); }

uint32_t CoroutineScheduler::StartCoroutine(asIScriptContext* context, uint64_t ownerEntity, asIScriptObject* object)
{
    if (context == nullptr) {
        return 0;
    }
    if (records.size() >= kMaxCoroutines) {
        ORVEK_LOG_WARN(SCRIPT, "CoroutineScheduler: coroutine cap (%u) reached, rejecting new coroutine",
                       kMaxCoroutines);
        // Ownership was handed over with the call, so a refusal must end the context and give back
        // the object reference as well; the caller releases neither.
        context->Abort();
        FreeContext(context);
        if (object != nullptr) {
            object->Release();
        }
        return 0;
    }
    // Id 0 means refused, so the counter skips it on wrapping: after 4294967295 nextId becomes 0,
    // and the next coroutine gets 1.
    const uint32_t id = nextId == 0 ? 1 : nextId;
    nextId = id + 1;
    CoroutineRecord record;
    record.context = context;
    record.ownerEntity = ownerEntity;
    record.id = id;
    record.object = object;
    records.push_back(std::move(record));
    return id;
}

void CoroutineScheduler::SetWait(uint32_t id, CoroutineWaitKind kind, float seconds, uint32_t frames)
{
    for (CoroutineRecord& record : records) {
        if (record.id == id) {
            record.waitKind = kind;
            record.secondsLeft = seconds;
            record.framesLeft = frames;
            return;
        }
    }
}

void CoroutineScheduler::WaitUntil(uint32_t id, std::function<bool()> predicate)
{
    for (CoroutineRecord& record : records) {
        if (record.id == id) {
            record.waitKind = CoroutineWaitKind::Predicate;
            record.predicate = std::move(predicate);
            return;
        }
    }
}

template <typename Visit>
void CoroutineScheduler::Pass(Visit&& shouldResume)
{
    CoroutineScheduler* previous = sCurrentScheduler;
    sCurrentScheduler = this;
    // The count is fixed before the loop, so coroutines started during this pass wait for a later
    // one. The second bound stops the loop if a coroutine clears the list.
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count && i < records.size(); ++i) {
        if (!records[i].finished && shouldResume(records[i])) {
            ResumeCoroutine(i);
        }
    }
    // Erasing waits until the loop is over, because removal shifts the indices that the loop and
    // the running coroutine use.
    RemoveFinished();
    sCurrentScheduler = previous;
}

void CoroutineScheduler::Update(float dt)
{
    Pass([dt](CoroutineRecord& record) {
        switch (record.waitKind) {
        // With 0.05 seconds left and a dt of 0.02, the coroutine resumes on the third Update.
        case CoroutineWaitKind::Seconds: record.secondsLeft -= dt; return record.secondsLeft <= 0.0f;
        case CoroutineWaitKind::Frames:
            if (record.framesLeft == 0) {
                return true;
            }
            // A wait of 2 frames resumes on the second Update; waits of 0 and 1 both resume on the
            // next one.
            return --record.framesLeft == 0;
        case CoroutineWaitKind::Predicate: return record.predicate && record.predicate();
        default: return false;
        }
    });
}

void CoroutineScheduler::ProcessEndOfFrame()
{
    Pass([](CoroutineRecord& record) { return record.waitKind == CoroutineWaitKind::EndOfFrame; });
}

void CoroutineScheduler::ResumeCoroutine(std::size_t index)
{
    if (index >= records.size() || records[index].context == nullptr || records[index].finished) {
        return;
    }
    asIScriptContext* context = records[index].context;
    // Saved on the stack and restored after the run, so that resumes can nest.
    asIScriptContext* previousContext = sCurrentContext;
    std::vector<CoroutineRecord>* previousRecords = sCurrentRecords;
    const std::size_t previousIndex = sCurrentIndex;
    sCurrentContext = context;
    sCurrentRecords = &records;
    sCurrentIndex = index;
    const int result = ScriptEngine::Execute(context);
    sCurrentContext = previousContext;
    sCurrentRecords = previousRecords;
    sCurrentIndex = previousIndex;

    // The list may have been cleared or grown while the coroutine ran.
    if (index >= records.size() || records[index].context != context) {
        return;
    }
    CoroutineRecord& record = records[index];
    if (result == asEXECUTION_SUSPENDED) {
        return;
    }
    if (result == asEXECUTION_EXCEPTION) {
        // The text belongs to the context, so it is logged before ReleaseRecord lets the context
        // go.
        const char* exception = context->GetExceptionString();
        ORVEK_LOG_ERROR(SCRIPT, "Coroutine exception: %s", exception != nullptr ? exception : "unknown");
    }
    record.finished = true;
    ReleaseRecord(record);
}

void CoroutineScheduler::ReleaseRecord(CoroutineRecord& record)
{
    if (record.context != nullptr) {
        FreeContext(record.context);
        record.context = nullptr;
    }
    if (record.object != nullptr) {
        record.object->Release();
        record.object = nullptr;
    }
}

void CoroutineScheduler::RemoveFinished()
{
    records.erase(std::remove_if(records.begin(), records.end(), [](const CoroutineRecord& r) { return r.finished; }),
                  records.end());
}

void CoroutineScheduler::Clear()
{
    // The list is emptied first: releasing an object can run its script destructor, which must not
    // meet records that are being torn down.
    std::vector<CoroutineRecord> dropped;
    dropped.swap(records);
    for (CoroutineRecord& record : dropped) {
        if (record.context != nullptr) {
            record.context->Abort();
        }
        ReleaseRecord(record);
    }
}

void CoroutineScheduler::YieldSeconds(float seconds) { Yield(CoroutineWaitKind::Seconds, seconds, 0); }
void CoroutineScheduler::YieldFrames(uint32_t frames) { Yield(CoroutineWaitKind::Frames, 0.0f, frames); }
void CoroutineScheduler::YieldEndOfFrame() { Yield(CoroutineWaitKind::EndOfFrame, 0.0f, 0); }

void CoroutineScheduler::BeginFirstRun(asIScriptContext* context)
{
    sFirstRunContext = context;
    sFirstRunWait = {};
}

CoroutineScheduler::FirstRunWait CoroutineScheduler::EndFirstRun()
{
    sFirstRunContext = nullptr;
    return std::exchange(sFirstRunWait, FirstRunWait{});
}

} // namespace Orvek::Scripting
