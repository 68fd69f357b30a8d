#include "Support/ScopedVariable.h"

#include <cstdlib>

#include "Platform/Utf8Path.h"

namespace Orvek::Testing {

// Wide, so a UTF-8 value (a folder beyond ASCII) reaches the process's environment as it is.
void SetVariable(const char* name, const char* value)
{
    ::_wputenv_s(Platform::WideFromUtf8(name).c_str(), Platform::WideFromUtf8(value != nullptr ? value : "").c_str());
}

} // namespace Orvek::Testing
