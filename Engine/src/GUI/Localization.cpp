/*
 * Looks up translated text by key and switches the locale that those lookups use. GetString and
 * GetStringWithFallback both go through Find, which asks the current locale's table and then the
 * English one; they differ just in what they return when both miss. HasString asks the current
 * table alone. Lookups use find and not operator[], so a miss does not add an empty table or key.
 */
#include "GUI/Localization.h"

#include "Logging/Logger.h"

namespace Orvek::GUI {

namespace {

const std::string* FindIn(const std::map<std::string, std::map<std::string, std::string>>& tables,
                          const std::string& locale, const std::string& key)
{
    const auto table = tables.find(locale);
    if (table == tables.end()) {
        return nullptr;
    }
    const auto text = table->second.find(key);
    return text == table->second.end() ? nullptr : &text->second;
}

} // namespace

LocalizationManager& LocalizationManager::Instance()
{
    static LocalizationManager manager;
    return manager;
}

const std::string* LocalizationManager::Find(const std::string& key) const
{
    if (const std::string* text = FindIn(tables, currentLocale, key)) {
        return text;
    }
    if (currentLocale != kFallbackLocale) {
        return FindIn(tables, kFallbackLocale, key);
    }
    return nullptr;
}

std::string LocalizationManager::GetString(const std::string& key) const
{
    const std::string* text = Find(key);
    return text != nullptr ? *text : key;
}

std::string LocalizationManager::GetStringWithFallback(const std::string& key, const std::string& fallback) const
{
    const std::string* text = Find(key);
    return text != nullptr ? *text : fallback;
}

bool LocalizationManager::HasString(const std::string& key) const
{
    return FindIn(tables, currentLocale, key) != nullptr;
}

void LocalizationManager::SetLocale(const std::string& locale)
{
    // A table is enough without a record, and a record without a table; with a record alone,
    // lookups go straight on to English.
    bool known = tables.count(locale) != 0;
    for (const LocaleRecord& record : locales) {
        known = known || record.code == locale;
    }
    if (!known) {
        ORVEK_LOG_WARN(EDITOR, "SetLocale: locale '%s' not found, keeping '%s'", locale.c_str(), currentLocale.c_str());
        return;
    }
    currentLocale = locale;
    ORVEK_LOG_INFO(EDITOR, "Locale set to '%s'", currentLocale.c_str());
}

} // namespace Orvek::GUI
