#pragma once

#include <optional>
#include <string>

namespace Orvek::Testing {

/// Sets (or, for null, unsets) an environment variable for the scope, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

/// Sets an environment variable of the process; null unsets it (on Windows so does an empty value).
void SetVariable(const char* name, const char* value);

} // namespace Orvek::Testing
