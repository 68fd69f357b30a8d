/*
 * Sets a variable, replacing any old value, or removes it for null.
 */
#include "Support/ScopedVariable.h"

#include <cstdlib>

namespace Orvek::Testing {

void SetVariable(const char* name, const char* value)
{
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
}

} // namespace Orvek::Testing
