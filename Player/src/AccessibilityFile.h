#pragma once

#include <filesystem>
#include <string>

namespace Orvek::Accessibility {
struct AccessibilitySettings;
struct AlternativeInputSettings;
} // namespace Orvek::Accessibility

/// Reading and writing of "accessibility.json".
namespace AccessibilityFile {

/// Reads the document's keys in the record's order into settings (and the alternative-input blocks).
/// A syntax error or a wrongly typed value stops the reading with a WARN line; what was read before stays.
/// Returns true when the whole document was read.
bool Read(const std::string& text, Orvek::Accessibility::AccessibilitySettings& settings,
          Orvek::Accessibility::AlternativeInputSettings& alternativeInput);

/// The thirty keys as an indented document (keys in byte order).
std::string Write(const Orvek::Accessibility::AccessibilitySettings& settings);

/// Writes path durably (ReplaceFileDurably: a temporary of its own, flushed, renamed over path; missing folders are
/// made); on any failure the old file stays and the reason is logged.
bool Save(const std::filesystem::path& path, const Orvek::Accessibility::AccessibilitySettings& settings);

} // namespace AccessibilityFile
