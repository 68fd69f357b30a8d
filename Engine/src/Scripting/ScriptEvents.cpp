/*
 * Keeps listener lists per event name and runs their script callbacks directly on the sender's
 * call. Send and Broadcast both copy a list into a snapshot with its own references before handing
 * each entry to DispatchToListener, which borrows a context from the engine for one call. A depth
 * counter shared by all buses stops events that keep raising events. Each stored listener owns one
 * reference to its object and one to its callback, taken in Listen and given back in Clear.
 */
#include "Scripting/ScriptEvents.h"

#include <angelscript.h>

#include "Logging/Logger.h"
#include "Scripting/ScriptEngine.h"

namespace Orvek::Scripting {

namespace {

// Send and Broadcast calls now in progress, one inside another. With a limit of 8, eight nested
// deliveries run and the ninth is dropped with a warning.
uint32_t sDispatchDepth = 0;

/// Holds a copy of a listener list with references of its own, so that a callback that clears the bus
/// cannot free what the delivery still walks.
struct ListenerSnapshot {
    explicit ListenerSnapshot(const std::vector<EventListener>& source) : listeners(source)
    {
        // Copying the vector copies bare pointers only, so the references are added here, one for
        // each non-null pointer. The destructor must release by the same tests or the counts
        // drift.
        for (const EventListener& listener : listeners) {
            if (listener.object != nullptr) {
                listener.object->AddRef();
            }
            if (listener.callback != nullptr) {
                listener.callback->AddRef();
            }
        }
    }
    ~ListenerSnapshot()
    {
        for (const EventListener& listener : listeners) {
            if (listener.object != nullptr) {
                listener.object->Release();
            }
            if (listener.callback != nullptr) {
                listener.callback->Release();
            }
        }
    }
    std::vector<EventListener> listeners;
};

// Tied to scope, so the count drops again however the delivery ends.
struct DepthGuard {
    DepthGuard() { ++sDispatchDepth; }
    ~DepthGuard() { --sDispatchDepth; }
};

} // namespace

ScriptEventBus::~ScriptEventBus() { Clear(); }

uint32_t ScriptEventBus::Listen(const std::string& name, asIScriptObject* object, asIScriptFunction* callback,
                                uint64_t ownerEntity)
{
    std::vector<EventListener>& list = listeners[name];
    // The cap counts one name's listeners, not the whole bus. It is tested before any reference is
    // taken, so a refused call leaves the counts as they were.
    if (list.size() >= kMaxListenersPerEvent) {
        ORVEK_LOG_WARN(SCRIPT, "ScriptEventBus: listener cap (%u) reached for event '%s'", kMaxListenersPerEvent,
                       name.c_str());
        return 0;
    }
    // 0 is the failure result and must not be given out as an id. After 4294967295 the counter
    // wraps to 0, and the next listener gets 1.
    const uint32_t id = nextListenerId == 0 ? 1 : nextListenerId;
    nextListenerId = id + 1;
    if (object != nullptr) {
        object->AddRef();
    }
    if (callback != nullptr) {
        callback->AddRef();
    }
    list.push_back({object, callback, ownerEntity, id});
    return id;
}

void ScriptEventBus::Send(const std::string& name, const EventData*)
{
    if (sDispatchDepth >= kMaxEventDepth) {
        ORVEK_LOG_WARN(SCRIPT, "ScriptEventBus: recursion depth limit (%u) reached for event '%s'", kMaxEventDepth,
                       name.c_str());
        return;
    }
    const auto found = listeners.find(name);
    if (found == listeners.end()) {
        return;
    }
    // From here on callbacks may add to or clear the live map. A listener added during this
    // delivery waits for the next Send, while one dropped by Clear is still called this time.
    const ListenerSnapshot snapshot(found->second);
    DepthGuard depth;
    for (const EventListener& listener : snapshot.listeners) {
        DispatchToListener(listener, name);
    }
}

void ScriptEventBus::Broadcast(const EventData*)
{
    if (sDispatchDepth >= kMaxEventDepth) {
        ORVEK_LOG_WARN(SCRIPT, "ScriptEventBus: recursion depth limit (%u) reached during broadcast", kMaxEventDepth);
        return;
    }
    // The whole broadcast counts as one level, however many names it covers.
    DepthGuard depth;
    // The names are taken first: a callback that listens to a new name would otherwise change the map walked.
    std::vector<std::string> names;
    names.reserve(listeners.size());
    for (const auto& entry : listeners) {
        names.push_back(entry.first);
    }
    for (const std::string& name : names) {
        // Looked up afresh for each name, since an earlier callback may have cleared the bus;
        // names that are gone are skipped.
        const auto found = listeners.find(name);
        if (found == listeners.end()) {
            continue;
        }
        const ListenerSnapshot snapshot(found->second);
        for (const EventListener& listener : snapshot.listeners) {
            DispatchToListener(listener, name);
        }
    }
}

void ScriptEventBus::DispatchToListener(const EventListener& listener, const std::string& name)
{
    if (listener.callback == nullptr || engine == nullptr) {
        return;
    }
    asIScriptContext* context = engine->AcquireContext();
    if (context == nullptr) {
        return;
    }
    context->Prepare(listener.callback);
    // The engine refuses an object for a global function or a delegate, and a refusal spoils the prepared
    // context, so the object is set only where the callback is a plain method.
    if (listener.object != nullptr && listener.callback->GetFuncType() != asFUNC_DELEGATE &&
        listener.callback->GetObjectType() != nullptr) {
        context->SetObject(listener.object);
    }
    // SetArgObject takes a non-const pointer, so it gets a local copy, which must live until
    // Execute returns.
    std::string argument = name;
    // A callback without parameters is run too, just without the name.
    if (listener.callback->GetParamCount() > 0) {
        context->SetArgObject(0, &argument);
    }
    if (ScriptEngine::Execute(context) == asEXECUTION_EXCEPTION) {
        // Read while the context is still held, before it goes back to the engine. An exception
        // ends this callback only; the delivery goes on to the next listener.
        const char* exception = context->GetExceptionString();
        ORVEK_LOG_ERROR(SCRIPT, "Event callback exception for '%s': %s", name.c_str(),
                        exception != nullptr ? exception : "unknown");
    }
    engine->ReleaseContext(context);
}

void ScriptEventBus::Clear()
{
    // The map is emptied before anything is released. Releasing an object can run its script
    // destructor, and if that calls the bus it finds an empty map, not one being walked.
    std::unordered_map<std::string, std::vector<EventListener>> dropped;
    dropped.swap(listeners);
    for (auto& [name, list] : dropped) {
        for (EventListener& listener : list) {
            if (listener.object != nullptr) {
                listener.object->Release();
            }
            if (listener.callback != nullptr) {
                listener.callback->Release();
            }
        }
    }
}

std::size_t ScriptEventBus::GetListenerCount(const std::string& name) const
{
    const auto found = listeners.find(name);
    return found == listeners.end() ? 0 : found->second.size();
}

} // namespace Orvek::Scripting
