/*
 * Remembers a variable's value on construction and puts it back on destruction.
 */
#include "Support/ScopedVariable.h"

#include <cstdlib>

namespace Orvek::Testing {

ScopedVariable::ScopedVariable(const char* name, const char* value) : m_Name(name)
{
    if (const char* old = std::getenv(name)) {
        // Copied, because the pointer from getenv may not survive the SetVariable below.
        m_Old = old;
    }
    SetVariable(name, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(m_Name, m_Old ? m_Old->c_str() : nullptr); }

} // namespace Orvek::Testing
