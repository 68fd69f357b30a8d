/*
 * Serves one fixed block of bytes from memory, whatever path is asked for, so content that refers
 * to other content gets itself back.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Core/IContentReader.h"

/// Content whose every path holds the fuzzer's one input.
class FixedContent final : public Orvek::IContentReader {
public:
    explicit FixedContent(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    bool Read(const std::string&, std::vector<uint8_t>& outBytes) const override
    {
        outBytes = m_Bytes;
        return true;
    }
    bool Exists(const std::string&) const override { return true; }
    // Empty, since no file on disk stands behind the bytes.
    std::filesystem::path FindLooseFile(const std::string&) const override { return {}; }

private:
    std::vector<uint8_t> m_Bytes;
};
