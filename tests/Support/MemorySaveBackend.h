/*
 * Keeps saves in a map that tests can also read or change directly through the public member, and
 * none of its calls reports a storage failure.
 */
#pragma once

#include <map>
#include <string>

#include "Gameplay/Persistence/ISaveBackend.h"

namespace Orvek::Testing {

/// A save folder in memory: each key's document, kept until it is deleted.
class MemorySaveBackend final : public Gameplay::ISaveBackend {
public:
    bool Write(const std::string& key, const std::string& data) override
    {
        documents[key] = data;
        return true;
    }
    bool Read(const std::string& key, std::string& outData) override
    {
        const auto found = documents.find(key);
        if (found == documents.end()) {
            // A missing key leaves outData as the caller passed it.
            return false;
        }
        outData = found->second;
        return true;
    }
    bool Delete(const std::string& key) override
    {
        // Erasing an absent key does nothing, so deleting twice still reports success.
        documents.erase(key);
        return true;
    }
    bool Exists(const std::string& key) override { return documents.count(key) > 0; }
    std::string GetName() const override { return "memory"; }

    std::map<std::string, std::string> documents;
};

} // namespace Orvek::Testing
