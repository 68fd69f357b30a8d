#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class asIScriptObject;

namespace Orvek::ECS {

/// A counted reference to a script object, so that a copied ScriptComponent holds its own reference and a
/// destroyed one gives its reference back. The script host installs the add-reference and release functions
/// while its engine lives; references made under an engine that has since shut down are dropped without a call.
class ScriptObjectRef {
public:
    using RefFunction = void (*)(asIScriptObject*);

    ScriptObjectRef() = default;
    ScriptObjectRef(std::nullptr_t) {}
    ~ScriptObjectRef() { Reset(); }

    ScriptObjectRef(const ScriptObjectRef& other) : m_Object(other.m_Object), m_Generation(other.m_Generation)
    {
        if (m_Object != nullptr && m_Generation == sGeneration && sAddRef != nullptr) {
            sAddRef(m_Object);
        } else {
            m_Object = nullptr;
        }
    }
    ScriptObjectRef(ScriptObjectRef&& other) noexcept
        : m_Object(std::exchange(other.m_Object, nullptr)), m_Generation(other.m_Generation)
    {
    }
    ScriptObjectRef& operator=(const ScriptObjectRef& other)
    {
        if (this != &other) {
            ScriptObjectRef copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ScriptObjectRef& operator=(ScriptObjectRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Object = std::exchange(other.m_Object, nullptr);
            m_Generation = other.m_Generation;
        }
        return *this;
    }

    /// Takes over one reference the caller already holds (null gives an empty reference).
    static ScriptObjectRef Adopt(asIScriptObject* object)
    {
        ScriptObjectRef ref;
        ref.m_Object = object;
        ref.m_Generation = sGeneration;
        return ref;
    }
    /// Adds a reference of its own to the object.
    static ScriptObjectRef Share(asIScriptObject* object)
    {
        ScriptObjectRef ref = Adopt(object);
        if (object != nullptr && sAddRef != nullptr) {
            sAddRef(object);
        } else {
            ref.m_Object = nullptr;
        }
        return ref;
    }

    /// Gives the reference back (when its engine still lives) and becomes empty.
    void Reset()
    {
        asIScriptObject* object = std::exchange(m_Object, nullptr);
        if (object != nullptr && m_Generation == sGeneration && sRelease != nullptr) {
            sRelease(object);
        }
    }
    /// Hands the reference to the caller without releasing it.
    asIScriptObject* Detach() { return std::exchange(m_Object, nullptr); }

    asIScriptObject* Get() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    friend bool operator==(const ScriptObjectRef& ref, std::nullptr_t) { return ref.m_Object == nullptr; }
    friend bool operator==(const ScriptObjectRef& ref, const asIScriptObject* object) { return ref.m_Object == object; }

    /// Called by the script host: non-null functions when its engine starts, nulls when it shuts down. Every
    /// change starts a new generation, so references of an earlier engine are never released into a later one.
    static void SetRefFunctions(RefFunction addRef, RefFunction release)
    {
        sAddRef = addRef;
        sRelease = release;
        ++sGeneration;
    }

private:
    asIScriptObject* m_Object = nullptr;
    uint32_t m_Generation = 0;

    static inline RefFunction sAddRef = nullptr;
    static inline RefFunction sRelease = nullptr;
    static inline uint32_t sGeneration = 0;
};

} // namespace Orvek::ECS
