#pragma once

#include <map>
#include <string>
#include <vector>

namespace Orvek::GUI {

/// A locale that SetLocale accepts even without a table of its own.
struct LocaleRecord {
    std::string code;
    std::string name;       ///< not read
    std::string nativeName; ///< not read
};

/// The process-wide table of translated strings: per locale code a map from key to text. Lookups fall back
/// to English, then to the key (or the caller's fallback). Every comparison is an exact, case-sensitive one.
/// Main thread only; only the first use is thread-safe.
class LocalizationManager {
public:
    static constexpr const char* kFallbackLocale = "en";

    /// The one manager, made on first use and destroyed at exit.
    static LocalizationManager& Instance();

    /// The current locale's text, else the English text, else the key.
    std::string GetString(const std::string& key) const;
    /// As GetString, with fallback in place of the key.
    std::string GetStringWithFallback(const std::string& key, const std::string& fallback) const;
    /// Whether the current locale's own table has the key (English is not asked).
    bool HasString(const std::string& key) const;
    /// Switches to a locale that has a record or a table; any other code is refused (logged) and the current
    /// one stays.
    void SetLocale(const std::string& locale);

    std::string currentLocale = kFallbackLocale;
    std::vector<LocaleRecord> locales;
    std::map<std::string, std::map<std::string, std::string>> tables; ///< locale code -> key -> text

private:
    /// Steps 1 and 2 of every lookup; null when neither the current nor the English table has the key.
    const std::string* Find(const std::string& key) const;
};

} // namespace Orvek::GUI
