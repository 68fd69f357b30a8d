/*
 * Routes error messages to the installed hook, or to the platform's message box when none is set.
 */
#include "Platform/MessageBox.h"

#include "Platform/SystemMessageBox.h"

namespace Orvek::Platform {

namespace {

// Constructed on first use, so static initializers elsewhere can already set a hook.
MessageBoxHook& CurrentHook()
{
    static MessageBoxHook hook;
    return hook;
}

} // namespace

void ShowErrorMessageBox(const char* title, const char* text)
{
    const char* safeTitle = title ? title : "";
    const char* safeText = text ? text : "";
    if (CurrentHook()) {
        CurrentHook()(safeTitle, safeText);
        return;
    }
    ShowSystemErrorMessageBox(safeTitle, safeText);
}

void SetMessageBoxHook(MessageBoxHook hook) { CurrentHook() = std::move(hook); }

} // namespace Orvek::Platform
