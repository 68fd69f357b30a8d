#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class asIScriptObject;
class asIScriptFunction;

namespace Orvek::Scripting {

class ScriptEngine;

/// Typed named values carried with a script event; reference-counted for scripts, or a plain local natively.
class EventData {
public:
    void SetFloat(const std::string& key, float value) { floats[key] = value; }
    float GetFloat(const std::string& key) const { return Find(floats, key, 0.0f); }
    void SetInt(const std::string& key, int32_t value) { ints[key] = value; }
    int32_t GetInt(const std::string& key) const { return Find(ints, key, 0); }
    void SetString(const std::string& key, const std::string& value) { strings[key] = value; }
    std::string GetString(const std::string& key) const { return Find(strings, key, std::string()); }
    void SetEntity(const std::string& key, uint64_t value) { entities[key] = value; }
    uint64_t GetEntity(const std::string& key) const { return Find(entities, key, uint64_t{0}); }

    void AddRef() { refCount.fetch_add(1); }
    /// Deletes the object when the count reaches 0; only for heap objects made by the script factory.
    void Release()
    {
        if (refCount.fetch_sub(1) == 1) {
            delete this;
        }
    }

private:
    template <typename Map, typename Value>
    static Value Find(const Map& map, const std::string& key, Value fallback)
    {
        const auto found = map.find(key);
        return found == map.end() ? fallback : found->second;
    }

    std::unordered_map<std::string, float> floats;
    std::unordered_map<std::string, int32_t> ints;
    std::unordered_map<std::string, std::string> strings;
    std::unordered_map<std::string, uint64_t> entities;
    std::atomic<int32_t> refCount{1};
};

/// One script callback registered for an event name.
struct EventListener {
    asIScriptObject* object = nullptr;     ///< one reference; null for a global function
    asIScriptFunction* callback = nullptr; ///< one reference
    uint64_t ownerEntity = 0;
    uint32_t id = 0;
};

inline constexpr uint32_t kMaxListenersPerEvent = 1024;
inline constexpr uint32_t kMaxEventDepth = 8;

/// Delivers named events to script callbacks, synchronously on the sender's call. Callbacks get the event
/// name only. Main thread only.
class ScriptEventBus {
public:
    ScriptEventBus() = default;
    ~ScriptEventBus();
    ScriptEventBus(const ScriptEventBus&) = delete;
    ScriptEventBus& operator=(const ScriptEventBus&) = delete;

    /// The host whose contexts run the callbacks; not owned.
    void SetEngine(ScriptEngine* scriptEngine) { engine = scriptEngine; }

    /// Registers a callback (adding a reference to it and to object); the listener id, or 0 at the cap.
    uint32_t Listen(const std::string& name, asIScriptObject* object, asIScriptFunction* callback,
                    uint64_t ownerEntity);
    /// Calls the listeners of name; data is accepted and not handed on.
    void Send(const std::string& name, const EventData* data);
    /// Calls every listener with the name it listens to.
    void Broadcast(const EventData* data);
    void DispatchToListener(const EventListener& listener, const std::string& name);
    /// Drops every listener and its references; ids keep counting.
    void Clear();

    std::size_t GetListenerCount(const std::string& name) const;

private:
    ScriptEngine* engine = nullptr;
    std::unordered_map<std::string, std::vector<EventListener>> listeners;
    uint32_t nextListenerId = 1;
};

} // namespace Orvek::Scripting
