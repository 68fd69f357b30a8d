#include "Support/PackWriter.h"

#include <fstream>

#include "Build/Crc32.h"
#include "Build/PackFormat.h"
#include "Build/PackKey.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {

namespace {

template <typename T>
void Append(std::vector<uint8_t>& out, T value)
{
    // Writes the lowest byte first whatever the host's byte order: a uint32_t 0x01020304 becomes
    // 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }
}

} // namespace

PackWriter::PackWriter(std::string obfuscationKey) : key(std::move(obfuscationKey)) {}

PackWriter::PackWriter() : key(Build::DefaultPackKey()) {}

PackWriterEntry& PackWriter::Add(const std::string& path, std::string_view text)
{
    return Add(path, std::vector<uint8_t>(text.begin(), text.end()));
}

PackWriterEntry& PackWriter::Add(const std::string& path, const std::vector<uint8_t>& bytes)
{
    PackWriterEntry entry;
    entry.path = path;
    entry.data = bytes;
    entries.push_back(std::move(entry));
    return entries.back();
}

void PackWriter::AddFolder(const std::filesystem::path& folder)
{
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            // Paths are stored relative to the folder with forward slashes on every platform;
            // entry order follows the directory iteration, which is unspecified.
            Add(item.path().lexically_relative(folder).generic_string(), ReadFileBytes(item.path()));
        }
    }
}

std::vector<uint8_t> PackWriter::Build() const
{
    std::vector<uint8_t> out;
    out.insert(out.end(), magic.begin(), magic.end());
    // The magic takes up exactly eight bytes: a shorter one is padded with zeros, a longer one is
    // cut.
    out.resize(8, 0);
    Append(out, reserved);
    Append(out, version);
    Append(out, entryCount.value_or(static_cast<uint32_t>(entries.size())));
    const std::size_t indexOffsetField = out.size();
    // Placeholder, filled in once the data blocks are written and the index position is known.
    Append(out, uint64_t{0});

    std::vector<uint8_t> index;
    for (const PackWriterEntry& entry : entries) {
        const uint64_t offset = out.size();
        // Without its data an entry is still indexed, with the offset where the next block will
        // start.
        if (entry.writeData) {
            std::vector<uint8_t> stored = entry.data;
            Build::ApplyPackObfuscation(stored.data(), stored.size(), key);
            out.insert(out.end(), stored.begin(), stored.end());
        }
        Append(index, entry.pathLength.value_or(static_cast<uint32_t>(entry.path.size())));
        index.insert(index.end(), entry.path.begin(), entry.path.end());
        Append(index, entry.dataOffset.value_or(offset));
        Append(index, entry.storedSize.value_or(entry.data.size()));
        Append(index, entry.originalSize.value_or(entry.data.size()));
        Append(index, entry.crc32.value_or(Build::ComputeCRC32(entry.data.data(), entry.data.size())));
    }
    index.insert(index.end(), indexTrailer.begin(), indexTrailer.end());

    const uint64_t actualIndexOffset = out.size();
    const uint64_t writtenIndexOffset = indexOffset.value_or(actualIndexOffset);
    for (std::size_t i = 0; i < 8; ++i) {
        out[indexOffsetField + i] = static_cast<uint8_t>(writtenIndexOffset >> (8 * i));
    }
    const uint32_t crc = indexCrc32.value_or(Build::ComputeCRC32(index.data(), index.size()));
    Build::ApplyPackObfuscation(index.data(), index.size(), key);
    out.insert(out.end(), index.begin(), index.end());
    Append(out, indexSize.value_or(static_cast<uint32_t>(index.size())));
    Append(out, crc);
    return out;
}

bool PackWriter::WriteTo(const std::filesystem::path& path) const
{
    const std::vector<uint8_t> bytes = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace Orvek::Testing
