#include "Platform/MessageBox.h"

#include <windows.h>

#include "Platform/SystemMessageBox.h"

namespace Orvek::Platform {

void ShowSystemErrorMessageBox(const char* title, const char* text)
{
    // Modal, with the error icon and no owner window.
    ::MessageBoxA(nullptr, text, title, MB_OK | MB_ICONERROR);
}

bool HasConsole() { return ::GetConsoleWindow() != nullptr; }

} // namespace Orvek::Platform
