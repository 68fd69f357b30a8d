/*
 * Gives scripts nine global functions that forward to the portal client held by the active script
 * services. Each wrapper looks the client up again on every call and keeps nothing between calls,
 * so it follows whatever the services hold at that moment. Without a client a wrapper does
 * nothing, or returns false or an empty string, so scripts need no check of their own.
 * RegisterNewgroundsBindings ties the wrappers to their script declarations through one table.
 */
#include "Scripting/NewgroundsBindings.h"

#include <angelscript.h>

#include <string>

#include "Logging/Logger.h"
#include "Networking/PortalControl.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

void NGConnect(const std::string& appId, const std::string& key)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.newgrounds != nullptr) {
        // The id and key are handed over before the session is started. The script gets no result
        // from this call and has to ask NG_IsConnected or NG_CheckSession afterwards.
        services.newgrounds->Initialize(appId, key);
        services.newgrounds->StartSession();
    }
}
bool NGIsConnected()
{
    const ScriptServices& services = ActiveScriptServices();
    // The null test stands first because && stops there, so no call goes through a null client;
    // the other bool wrappers depend on the same order.
    return services.newgrounds != nullptr && services.newgrounds->IsConnected();
}
bool NGCheckSession()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr && services.newgrounds->CheckSession();
}
bool NGUnlockMedal(int medalId)
{
    const ScriptServices& services = ActiveScriptServices();
    // False covers both a missing client and a false from the client itself; a script cannot tell
    // the two apart.
    return services.newgrounds != nullptr && services.newgrounds->UnlockMedal(medalId);
}
bool NGPostScore(int boardId, int value)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr && services.newgrounds->PostScore(boardId, value);
}
std::string NGGetPassportUrl()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr ? services.newgrounds->GetPassportUrl() : std::string();
}
std::string NGGetUserName()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr ? services.newgrounds->GetUserName() : std::string();
}
bool NGSaveSlot(int slotId, const std::string& data)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr && services.newgrounds->SaveSlot(slotId, data);
}
std::string NGLoadSlot(int slotId)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.newgrounds != nullptr ? services.newgrounds->LoadSlot(slotId) : std::string();
}

// The declaration is the AngelScript signature, the function the C++ code behind it. asFUNCTION
// drops the C++ type, so the compiler cannot check that the two agree: parameters and return type
// have to be matched by hand.
struct PortalFunction {
    const char* declaration;
    asSFuncPtr function;
};

} // namespace

void RegisterNewgroundsBindings(asIScriptEngine* engine)
{
    if (engine == nullptr) {
        return;
    }
    static const PortalFunction kFunctions[] = {
        {"void NG_Connect(const string &in appId, const string &in key)", asFUNCTION(NGConnect)},
        {"bool NG_IsConnected()", asFUNCTION(NGIsConnected)},
        {"bool NG_CheckSession()", asFUNCTION(NGCheckSession)},
        {"bool NG_UnlockMedal(int medalId)", asFUNCTION(NGUnlockMedal)},
        {"bool NG_PostScore(int boardId, int value)", asFUNCTION(NGPostScore)},
        {"string NG_GetPassportUrl()", asFUNCTION(NGGetPassportUrl)},
        {"string NG_GetUserName()", asFUNCTION(NGGetUserName)},
        {"bool NG_SaveSlot(int slotId, const string &in data)", asFUNCTION(NGSaveSlot)},
        {"string NG_LoadSlot(int slotId)", asFUNCTION(NGLoadSlot)},
    };
    // Unlike the other modules this one does not report a refused function: a missing NG_ function shows as
    // a script that does not compile.
    for (const PortalFunction& row : kFunctions) {
        (void)engine->RegisterGlobalFunction(row.declaration, row.function, asCALL_CDECL);
    }
    // The count is plain text and not taken from the table, so a new row needs a new number here.
    ORVEK_LOG_INFO(SCRIPT, "Newgrounds API bindings registered (9 functions)");
}

} // namespace Orvek::Scripting
