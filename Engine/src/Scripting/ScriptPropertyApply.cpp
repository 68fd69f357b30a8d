// Writing property values into a new script object's fields.

#include <angelscript.h>

#include <cstring>

#include "ECS/Components/BehaviourComponents.h"
#include "Logging/Logger.h"
#include "Math/MathTypes.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptPropertyParser.h"

namespace Orvek::Scripting {

namespace {

// Copies sizeof(T) bytes to an untyped address, so the caller must pass a T exactly as wide as the
// field. Only for types that may be copied byte by byte.
template <typename T>
void StoreAt(void* address, const T& value)
{
    std::memcpy(address, &value, sizeof(T));
}

/// Writes one value; pairings the table does not name are left alone.
void WriteField(asIScriptEngine* engine, void* address, int fieldType, ScriptPropertyType type,
                const ECS::ScriptPropertyValue& value)
{
    // True when the field holds the named type by value. A handle field is refused because its
    // memory is a pointer, not the object; a name the engine does not know gives a negative id and
    // never matches.
    const auto isType = [engine, fieldType](const char* name) {
        const int id = engine->GetTypeIdByDecl(name);
        return id >= 0 && (fieldType & ~asTYPEID_OBJHANDLE) == id && (fieldType & asTYPEID_OBJHANDLE) == 0;
    };
    switch (type) {
    case ScriptPropertyType::Int:
        // Each case casts to the field's own width first, so the store cannot spill into the next
        // field. Values too large are cut: 300 in an int8 field becomes 44.
        switch (fieldType) {
        case asTYPEID_INT8: StoreAt(address, static_cast<int8_t>(value.intValue)); break;
        case asTYPEID_INT16: StoreAt(address, static_cast<int16_t>(value.intValue)); break;
        case asTYPEID_INT32:
        case asTYPEID_UINT32: StoreAt(address, value.intValue); break;
        // Sign-extended to 64 bits, so -1 fills all eight bytes.
        case asTYPEID_INT64:
        case asTYPEID_UINT64: StoreAt(address, static_cast<int64_t>(value.intValue)); break;
        default: break;
        }
        break;
    case ScriptPropertyType::Float:
        if (fieldType == asTYPEID_FLOAT) {
            StoreAt(address, value.floatValue);
        } else if (fieldType == asTYPEID_DOUBLE) {
            StoreAt(address, static_cast<double>(value.floatValue));
        }
        break;
    case ScriptPropertyType::Bool:
        if (fieldType == asTYPEID_BOOL) {
            StoreAt(address, value.boolValue);
        }
        break;
    case ScriptPropertyType::String:
        // Assigned, not copied as bytes: a std::string owns its buffer, and two strings sharing
        // one would both free it.
        if (isType("string")) {
            *static_cast<std::string*>(address) = value.stringValue;
        }
        break;
    case ScriptPropertyType::Vector2:
        if (isType("Vector2")) {
            StoreAt(address, value.vector2Value);
        }
        break;
    case ScriptPropertyType::Vector3:
        if (isType("Vector3")) {
            StoreAt(address, value.vector3Value);
        }
        break;
    case ScriptPropertyType::Vector4:
        if (isType("Vector4")) {
            StoreAt(address, value.vector4Value);
        }
        break;
    case ScriptPropertyType::Entity:
        if (fieldType == asTYPEID_UINT64) {
            StoreAt(address, value.entityValue);
        }
        break;
    // Script enums have type ids of their own, so they are known by the type's flag; a plain int
    // field is accepted as well. GetTypeInfoById gives null for primitive types, hence the null
    // test.
    case ScriptPropertyType::Enum: {
        const asITypeInfo* info = engine->GetTypeInfoById(fieldType);
        if (fieldType == asTYPEID_INT32 || (info != nullptr && (info->GetFlags() & asOBJ_ENUM) != 0)) {
            StoreAt(address, value.intValue);
        }
        break;
    }
    }
}

} // namespace

// Matches each property to a field by name and writes its value. A property that has no field is
// warned about and skipped, so a stale entry does not keep the rest from being applied.
void ScriptEngine::ApplyProperties(asIScriptObject* object, const std::vector<ECS::ScriptProperty>& properties)
{
    if (object == nullptr || m_Engine == nullptr) {
        return;
    }
    const asITypeInfo* objectType = object->GetObjectType();
    if (objectType == nullptr) {
        return;
    }
    const asUINT fieldCount = object->GetPropertyCount();
    for (const ECS::ScriptProperty& property : properties) {
        // An overridden property supplies its own value, any other the default parsed from the
        // script. A changed default in the script therefore reaches every object that has not
        // overridden it.
        const ECS::ScriptPropertyValue& source = property.overridden ? property.value : property.defaultValue;
        // fieldCount is one past the last valid index and stands for "not found".
        asUINT index = fieldCount;
        for (asUINT i = 0; i < fieldCount; ++i) {
            if (property.name == object->GetPropertyName(i)) {
                index = i;
                break;
            }
        }
        if (index == fieldCount) {
            ORVEK_LOG_WARN(SCRIPT, "ApplyProperties: property '%s' not found on object type '%s'",
                           property.name.c_str(), objectType->GetName());
            continue;
        }
        void* address = object->GetAddressOfProperty(index);
        if (address == nullptr) {
            ORVEK_LOG_WARN(SCRIPT, "ApplyProperties: null address for '%s'", property.name.c_str());
            continue;
        }
        // The type is kept as a plain byte, so it is checked before the cast. This relies on Enum
        // being the highest enumerator; one added after it would be skipped here.
        if (property.type > static_cast<uint8_t>(ScriptPropertyType::Enum)) {
            continue;
        }
        // The property's type and the field's type are passed separately, since they may disagree;
        // WriteField then leaves the field unchanged.
        WriteField(m_Engine, address, object->GetPropertyTypeId(index), static_cast<ScriptPropertyType>(property.type),
                   source);
    }
}

} // namespace Orvek::Scripting
