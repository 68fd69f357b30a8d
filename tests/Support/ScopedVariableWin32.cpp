#include "Support/ScopedVariable.h"

#include <cstdlib>

namespace Orvek::Testing {

void SetVariable(const char* name, const char* value) { ::_putenv_s(name, value != nullptr ? value : ""); }

} // namespace Orvek::Testing
