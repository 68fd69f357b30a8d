#pragma once

#include <functional>

// Fatal start-up errors that leave the user without a usable window.
namespace Orvek::Platform {

/// Receives the title and text of an error message box.
using MessageBoxHook = std::function<void(const char* title, const char* text)>;

/// Shows a modal error message: a message box on Windows, standard error and the log on Linux.
void ShowErrorMessageBox(const char* title, const char* text);

/// Replaces how error message boxes are shown (tests capture them); an empty hook restores the default.
void SetMessageBoxHook(MessageBoxHook hook);

/// True when the user sees console output: a console window on Windows, a terminal on standard error on Linux.
bool HasConsole();

} // namespace Orvek::Platform
