/*
 * Finds the script object that called into native code, and reads or writes the entity id such an
 * object keeps in its "_entityId" field. Both field functions locate the field by name through one
 * helper and check its type id before touching memory. Reading accepts four integer types, writing
 * only one.
 */
#include "Scripting/ScriptObjectQueries.h"

#include <angelscript.h>

#include <cstring>

namespace Orvek::Scripting {

namespace {

// Returns the index of the first field with exactly this name, or -1. A null object also gives -1,
// which covers both callers.
int FindEntityIdField(asIScriptObject* object)
{
    if (object == nullptr) {
        return -1;
    }
    const asUINT count = object->GetPropertyCount();
    for (asUINT i = 0; i < count; ++i) {
        const char* name = object->GetPropertyName(i);
        if (name != nullptr && std::strcmp(name, "_entityId") == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

asIScriptObject* CallingScriptObject()
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr) {
        return nullptr;
    }
    asIScriptFunction* function = context->GetFunction(0);
    // Level 0 is the innermost call. A global function has no object type, so there is no script
    // object to return.
    if (function == nullptr || function->GetObjectType() == nullptr) {
        return nullptr;
    }
    return static_cast<asIScriptObject*>(context->GetThisPointer(0));
}

uint64_t ReadEntityIdField(asIScriptObject* object)
{
    const int index = FindEntityIdField(object);
    if (index < 0) {
        return 0;
    }
    const void* address = object->GetAddressOfProperty(static_cast<asUINT>(index));
    if (address == nullptr) {
        return 0;
    }
    // Read by the field's own width, so a narrower field is never read past its end.
    switch (object->GetPropertyTypeId(static_cast<asUINT>(index))) {
    case asTYPEID_UINT64:
    case asTYPEID_INT64: {
        uint64_t id = 0;
        std::memcpy(&id, address, sizeof(id));
        return id;
    }
    // Widened without sign: an int32 field holding -1 is read as 4294967295.
    case asTYPEID_UINT32:
    case asTYPEID_INT32: {
        uint32_t id = 0;
        std::memcpy(&id, address, sizeof(id));
        return id;
    }
    default: return 0;
    }
}

bool WriteEntityIdField(asIScriptObject* object, uint64_t entity)
{
    const int index = FindEntityIdField(object);
    // Stricter than the read: eight bytes copied into a 32-bit field would overwrite what lies
    // after it.
    if (index < 0 || object->GetPropertyTypeId(static_cast<asUINT>(index)) != asTYPEID_UINT64) {
        return false;
    }
    void* address = object->GetAddressOfProperty(static_cast<asUINT>(index));
    if (address == nullptr) {
        return false;
    }
    std::memcpy(address, &entity, sizeof(entity));
    return true;
}

} // namespace Orvek::Scripting
