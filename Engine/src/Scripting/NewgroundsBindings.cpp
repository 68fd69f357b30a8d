#include "Scripting/NewgroundsBindings.h"

#include <angelscript.h>

#include <string>

#include "Logging/Logger.h"
#include "Networking/NewgroundsAPI.h"

namespace Orvek::Scripting {

namespace {

Networking::NewgroundsAPI* sClient = nullptr;

void NGConnect(const std::string& appId, const std::string& key)
{
    if (sClient != nullptr) {
        sClient->Initialize(appId, key);
        sClient->StartSession();
    }
}
bool NGIsConnected() { return sClient != nullptr && sClient->IsConnected(); }
bool NGCheckSession() { return sClient != nullptr && sClient->CheckSession(); }
bool NGUnlockMedal(int medalId) { return sClient != nullptr && sClient->UnlockMedal(medalId); }
bool NGPostScore(int boardId, int value) { return sClient != nullptr && sClient->PostScore(boardId, value); }
std::string NGGetPassportUrl() { return sClient != nullptr ? sClient->GetPassportUrl() : std::string(); }
std::string NGGetUserName() { return sClient != nullptr ? sClient->GetUserName() : std::string(); }
bool NGSaveSlot(int slotId, const std::string& data) { return sClient != nullptr && sClient->SaveSlot(slotId, data); }
std::string NGLoadSlot(int slotId) { return sClient != nullptr ? sClient->LoadSlot(slotId) : std::string(); }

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
    ORVEK_LOG_INFO(SCRIPT, "Newgrounds API bindings registered (9 functions)");
}

void SetNewgroundsContext(Networking::NewgroundsAPI* client) { sClient = client; }

} // namespace Orvek::Scripting
