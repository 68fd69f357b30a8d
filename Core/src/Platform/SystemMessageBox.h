#pragma once

// The system's own half of the error message box and the console test (one file per system).
namespace Orvek::Platform {

/// Shows title and text the system's way, without the test hook.
void ShowSystemErrorMessageBox(const char* title, const char* text);

} // namespace Orvek::Platform
