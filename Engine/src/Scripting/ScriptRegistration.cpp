/*
 * Walks a module's tables of functions and enums, hands each row to the script engine and passes
 * every result code to one reporter; callers get no result, so a failure shows only in the log.
 */
#include "Scripting/ScriptRegistration.h"

#include <cstdint>

namespace Orvek::Scripting {

void ReportRegistration(int result, const char* qualifiedName, const char* file, int line)
{
    // Success can be a positive id, so only negative codes count as refusals.
    if (result < 0) {
        LogDetail::Report(LogLevel::ERROR, LogCategory::SCRIPT, file, static_cast<uint32_t>(line), qualifiedName,
                          "AS registration failed (code %d) at %s:%d", result, file, line);
    }
}

void RegisterGlobalFunctions(asIScriptEngine* engine, const char* qualifiedName, std::span<const BindingRow> rows)
{
    for (const BindingRow& row : rows) {
        ReportRegistration(engine->RegisterGlobalFunction(row.declaration, row.function, asCALL_CDECL), qualifiedName,
                           row.file, row.line);
    }
}

void RegisterEnums(asIScriptEngine* engine, const char* qualifiedName, std::span<const EnumRow> enums)
{
    for (const EnumRow& row : enums) {
        // The type goes first because its values are registered by its name. Values are tried even
        // after a refusal here, so an enum with three values can log up to four errors, all with
        // the same line.
        ReportRegistration(engine->RegisterEnum(row.name), qualifiedName, row.file, row.line);
        for (const EnumValueRow& value : row.values) {
            ReportRegistration(engine->RegisterEnumValue(row.name, value.name, value.value), qualifiedName, row.file,
                               row.line);
        }
    }
}

} // namespace Orvek::Scripting
