#include "Platform/MessageBox.h"

#include <windows.h>

#include "Platform/SystemMessageBox.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Platform {

void ShowSystemErrorMessageBox(const char* title, const char* text)
{
    // Modal, with the error icon and no owner window.
    // The texts are UTF-8 (a game's name, a path): the wide call shows them as written.
    ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | MB_ICONERROR);
}

bool HasConsole() { return ::GetConsoleWindow() != nullptr; }

} // namespace Orvek::Platform
