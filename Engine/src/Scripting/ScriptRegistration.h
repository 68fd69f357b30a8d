#pragma once

#include <angelscript.h>

#include <span>

#include "Logging/Logger.h"

// Tests the result of one engine registration call; a refusal is logged under the registering module's name and
// registration goes on. FUNCTION is the module's qualified function name, a string literal.
#define ORVEK_AS_CHECK(FUNCTION, CALL)                                                                        \
    do {                                                                                                      \
        const int orvekAsResult_ = (CALL);                                                                    \
        if (orvekAsResult_ < 0) {                                                                             \
            ::Orvek::LogDetail::Report(::Orvek::LogLevel::ERROR, ::Orvek::LogCategory::SCRIPT, __FILE__,      \
                                       static_cast<::std::uint32_t>(__LINE__), FUNCTION,                      \
                                       "AS registration failed (code %d) at %s:%d", orvekAsResult_, __FILE__, \
                                       __LINE__);                                                             \
        }                                                                                                     \
    } while (0)

namespace Orvek::Scripting {

/// One global script function of a module: the declaration scripts see, the native behind it, and the source
/// place of the row, which a refusal names. Made with ORVEK_SCRIPT_ROW.
struct BindingRow {
    const char* declaration;
    asSFuncPtr function;
    const char* file;
    int line;
};

/// Registers each row as a global native (cdecl) function, in order. A refusal is logged at ERROR under
/// qualifiedName with the row's own file and line, and the next row follows.
void RegisterGlobalFunctions(asIScriptEngine* engine, const char* qualifiedName, std::span<const BindingRow> rows);

/// Logs a refused registration (result below 0) under qualifiedName with the given source place.
void ReportRegistration(int result, const char* qualifiedName, const char* file, int line);

/// One value of a script enum.
struct EnumValueRow {
    const char* name;
    int value;
};

/// A script enum with its values in registration order, and the source place a refusal names. Made with
/// ORVEK_SCRIPT_ENUM.
struct EnumRow {
    const char* name;
    std::span<const EnumValueRow> values;
    const char* file;
    int line;
};

/// Registers each enum, then its values, in order; refusals are logged as RegisterGlobalFunctions logs them.
void RegisterEnums(asIScriptEngine* engine, const char* qualifiedName, std::span<const EnumRow> enums);

} // namespace Orvek::Scripting

/// A row of a module's table: ORVEK_SCRIPT_ROW("float Health_Get(uint64)", HealthGet).
#define ORVEK_SCRIPT_ROW(DECLARATION, ...) \
    ::Orvek::Scripting::BindingRow { DECLARATION, asFUNCTION((__VA_ARGS__)), __FILE__, __LINE__ }

/// A row for one of several natives of the same name, picked by its parameters and result:
/// ORVEK_SCRIPT_ROW_PR("bool Physics_Raycast(...)", Physics_Raycast, (const Vector3&, ...), bool).
#define ORVEK_SCRIPT_ROW_PR(DECLARATION, FUNCTION, PARAMETERS, RESULT) \
    ::Orvek::Scripting::BindingRow { DECLARATION, asFUNCTIONPR(FUNCTION, PARAMETERS, RESULT), __FILE__, __LINE__ }

/// An enum of a module's table: ORVEK_SCRIPT_ENUM("MouseBtn", kMouseButtons), kMouseButtons an array of
/// EnumValueRow.
#define ORVEK_SCRIPT_ENUM(NAME, VALUES) \
    ::Orvek::Scripting::EnumRow { NAME, VALUES, __FILE__, __LINE__ }
