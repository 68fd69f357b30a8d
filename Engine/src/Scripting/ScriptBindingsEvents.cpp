/*
 * Connects scripts to the event bus. A script creates an EventData, fills it through named fields
 * and passes it to Events_Send or Events_Broadcast, while Events_Listen subscribes a script
 * callback under an event name. The bus is fetched from the script services on each call, and
 * without one nothing is delivered. The handles passed in carry a reference that these functions
 * own, so they release it on all paths, including those where the bus was not used.
 */
#include <angelscript.h>

#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptObjectQueries.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

constexpr const char* kEventRegistrar = "Orvek::Scripting::RegisterEventBindings";

// Created on the heap, as the type is registered by reference; from here on the AddRef and Release
// behaviours govern its lifetime.
EventData* MakeEventData() { return new EventData(); }

// Subscribes the callback on behalf of the script object that makes the call. Returns the bus's id
// for the subscription, or 0 when no bus is set or no script is running.
uint32_t EventsListen(const std::string& name, asIScriptFunction* callback)
{
    ScriptEventBus* bus = ActiveScriptServices().eventBus;
    uint32_t id = 0;
    // The listener is taken from the running script, so there has to be an active context; without
    // one CallingScriptObject is not asked.
    if (bus != nullptr && asGetActiveContext() != nullptr) {
        asIScriptObject* object = CallingScriptObject();
        // The bus gets the entity id read from the calling object along with the object itself.
        // This runs before the release below, so the callback is still alive during the call.
        id = bus->Listen(name, object, callback, ReadEntityIdField(object));
    }
    // A handle argument arrives with a reference that the callee gives back.
    if (callback != nullptr) {
        callback->Release();
    }
    return id;
}

// With a null handle nothing is sent, even if the name has listeners; a script that has no data to
// pass must still supply an empty EventData.
void EventsSend(const std::string& name, EventData* data)
{
    if (ScriptEventBus* bus = ActiveScriptServices().eventBus; bus != nullptr && data != nullptr) {
        bus->Send(name, data);
    }
    // Kept apart from the bus test because the reference is owed even when there is no bus. It
    // follows Send so that the data outlives the delivery call.
    if (data != nullptr) {
        data->Release();
    }
}

void EventsBroadcast(EventData* data)
{
    if (ScriptEventBus* bus = ActiveScriptServices().eventBus; bus != nullptr && data != nullptr) {
        bus->Broadcast(data);
    }
    // Same ownership rule as in EventsSend: the reference is given back whether or not the
    // broadcast took place.
    if (data != nullptr) {
        data->Release();
    }
}

} // namespace

// The order counts: EventData is registered before its methods, and both EventData and
// EventCallback must exist before the global functions whose declarations name them.
void RegisterEventBindings(asIScriptEngine* engine)
{
    const char* t = "EventData";
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectType(t, 0, asOBJ_REF));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY, "EventData@ f()",
                                                                    asFUNCTION(MakeEventData), asCALL_CDECL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectBehaviour(t, asBEHAVE_ADDREF, "void f()",
                                                                    asMETHOD(EventData, AddRef), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectBehaviour(t, asBEHAVE_RELEASE, "void f()",
                                                                    asMETHOD(EventData, Release), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "void SetFloat(const string &in, float)",
                                                                 asMETHOD(EventData, SetFloat), asCALL_THISCALL));
    // The getters are declared without const, so scripts cannot call them through a read-only
    // handle.
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "float GetFloat(const string &in)",
                                                                 asMETHOD(EventData, GetFloat), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "void SetInt(const string &in, int)",
                                                                 asMETHOD(EventData, SetInt), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "int GetInt(const string &in)",
                                                                 asMETHOD(EventData, GetInt), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar,
                   engine->RegisterObjectMethod(t, "void SetString(const string &in, const string &in)",
                                                asMETHOD(EventData, SetString), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "string GetString(const string &in)",
                                                                 asMETHOD(EventData, GetString), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "void SetEntity(const string &in, uint64)",
                                                                 asMETHOD(EventData, SetEntity), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterObjectMethod(t, "uint64 GetEntity(const string &in)",
                                                                 asMETHOD(EventData, GetEntity), asCALL_THISCALL));
    // A callback receives one string and no EventData parameter; script functions must have
    // exactly this signature to be passed to Events_Listen.
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterFuncdef("void EventCallback(const string &in)"));
    ORVEK_AS_CHECK(kEventRegistrar,
                   engine->RegisterGlobalFunction("uint Events_Listen(const string &in, EventCallback@)",
                                                  asFUNCTION(EventsListen), asCALL_CDECL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterGlobalFunction("void Events_Send(const string &in, EventData@)",
                                                                   asFUNCTION(EventsSend), asCALL_CDECL));
    ORVEK_AS_CHECK(kEventRegistrar, engine->RegisterGlobalFunction("void Events_Broadcast(EventData@)",
                                                                   asFUNCTION(EventsBroadcast), asCALL_CDECL));
}

} // namespace Orvek::Scripting
