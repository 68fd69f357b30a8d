#pragma once

#include <string>

namespace Orvek::Gameplay {

/// A key-value store of whole documents: a key names one document (a slot file name, "meta.orvsave").
class ISaveBackend {
public:
    virtual ~ISaveBackend() = default;

    /// Stores data under key, replacing what was there; false leaves the stored document as it was.
    virtual bool Write(const std::string& key, const std::string& data) = 0;
    /// The document under key into outData; false (outData untouched) when there is none or it cannot be read.
    virtual bool Read(const std::string& key, std::string& outData) = 0;
    /// Removes the document under key; true also when there was none.
    virtual bool Delete(const std::string& key) = 0;
    virtual bool Exists(const std::string& key) = 0;
    virtual std::string GetName() const = 0;
};

} // namespace Orvek::Gameplay
