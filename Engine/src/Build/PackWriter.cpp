/*
 * Assembles a pack in memory from named byte blobs and saves it. Entries are gathered through Add
 * and AddFolder, or edited directly in the public list, and nothing is laid out until Build runs.
 * Build grows the data area and the index side by side in one loop, then goes back to the header
 * to fill in where the index landed. PackGameFolder is the route for a real game folder: it
 * gathers the files, adds the manifest a second time and checks the limits before it hands the
 * writer back.
 */
#include "Build/PackWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Build/Crc32.h"
#include "Build/PackFormat.h"
#include "Build/PackKey.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Build {

namespace {

template <typename T>
void AppendLittleEndian(std::vector<uint8_t>& out, T value)
{
    // Lowest byte first, whatever the machine's own order: uint32_t 0x01020304 goes out as 04 03
    // 02 01. T alone decides the field's width, so the type a caller passes is part of the format.
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }
}

// An empty file gives an empty vector, which callers must keep apart from nullopt, the answer for
// a file that does not open.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

/// Logs reason and hands it to the caller that asked for it; false, for a return.
bool Refuse(std::string* error, const std::string& reason)
{
    ORVEK_LOG_ERROR(BUILD, "PackWriter: %s", reason.c_str());
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace

PackWriter::PackWriter(std::string obfuscationKey) : key(std::move(obfuscationKey)) {}

PackWriter::PackWriter() : key(DefaultPackKey()) {}

PackWriterEntry& PackWriter::Add(const std::string& path, std::string_view text)
{
    return Add(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The reference points into entries, so a later Add may invalidate it; set override fields before
// adding the next file. Equal paths are not merged, each call appends a new entry.
PackWriterEntry& PackWriter::Add(const std::string& path, const std::vector<uint8_t>& bytes)
{
    PackWriterEntry entry;
    entry.path = path;
    entry.data = bytes;
    entries.push_back(std::move(entry));
    return entries.back();
}

bool PackWriter::AddFolder(const std::filesystem::path& folder, std::string* error)
{
    std::error_code listing;
    std::vector<std::filesystem::path> files;
    // The error_code forms report through listing instead of throwing. A folder that cannot be
    // opened or a failed increment ends the loop with the error still set, and the call then fails
    // before any entry is added.
    for (std::filesystem::recursive_directory_iterator it(folder, listing), end; !listing && it != end;
         it.increment(listing)) {
        if (it->is_regular_file(listing)) {
            files.push_back(it->path());
        }
    }
    if (listing) {
        return Refuse(error, "cannot list " + Platform::PathToUtf8(folder) + ": " + listing.message());
    }
    // Sorted, so the same folder always gives the same pack.
    std::sort(files.begin(), files.end());
    // Files read before a failure stay in entries, so after false the writer holds part of the
    // folder; PackGameFolder drops the whole writer then.
    for (const std::filesystem::path& file : files) {
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(file);
        if (!bytes) {
            return Refuse(error, "cannot read " + Platform::PathToUtf8(file));
        }
        // Relative to folder: "game/maps/a.txt" below "game" is stored as "maps/a.txt".
        Add(Platform::PathToUtf8(file.lexically_relative(folder), true), *bytes);
    }
    return true;
}

std::vector<uint8_t> PackWriter::Build() const
{
    std::vector<uint8_t> out;
    out.insert(out.end(), magic.begin(), magic.end());
    // Cuts or pads the magic to exactly 8 bytes, which keeps the later fields at fixed places:
    // reserved at 8, version at 12, entry count at 14, index offset at 18, first data byte at 26.
    out.resize(8, 0);
    AppendLittleEndian(out, reserved);
    AppendLittleEndian(out, version);
    AppendLittleEndian(out, entryCount.value_or(static_cast<uint32_t>(entries.size())));
    const std::size_t indexOffsetField = out.size();
    // A placeholder, since the index position is known only once the data area is complete.
    AppendLittleEndian(out, uint64_t{0});

    std::vector<uint8_t> index;
    for (const PackWriterEntry& entry : entries) {
        const uint64_t offset = out.size();
        if (entry.writeData) {
            std::vector<uint8_t> stored = entry.data;
            ApplyPackObfuscation(stored.data(), stored.size(), key);
            out.insert(out.end(), stored.begin(), stored.end());
        }
        AppendLittleEndian(index, entry.pathLength.value_or(static_cast<uint32_t>(entry.path.size())));
        index.insert(index.end(), entry.path.begin(), entry.path.end());
        // Offsets count from the start of the pack: a first entry of 10 bytes sits at 26, the
        // second at 36. With writeData false the record is still written, and the next entry gets
        // the same offset.
        AppendLittleEndian(index, entry.dataOffset.value_or(offset));
        AppendLittleEndian(index, entry.storedSize.value_or(entry.data.size()));
        AppendLittleEndian(index, entry.originalSize.value_or(entry.data.size()));
        AppendLittleEndian(index, entry.crc32.value_or(ComputeCRC32(entry.data.data(), entry.data.size())));
    }
    index.insert(index.end(), indexTrailer.begin(), indexTrailer.end());

    const uint64_t actualIndexOffset = out.size();
    const uint64_t writtenIndexOffset = indexOffset.value_or(actualIndexOffset);
    for (std::size_t i = 0; i < 8; ++i) {
        out[indexOffsetField + i] = static_cast<uint8_t>(writtenIndexOffset >> (8 * i));
    }
    const uint32_t crc = indexCrc32.value_or(ComputeCRC32(index.data(), index.size()));
    ApplyPackObfuscation(index.data(), index.size(), key);
    out.insert(out.end(), index.begin(), index.end());
    AppendLittleEndian(out, indexSize.value_or(static_cast<uint32_t>(index.size())));
    AppendLittleEndian(out, crc);
    return out;
}

bool PackWriter::WriteTo(const std::filesystem::path& path) const
{
    const std::vector<uint8_t> bytes = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a write that fails only at that point also shows
    // in the result.
    file.close();
    return static_cast<bool>(file);
}

std::optional<PackWriter> PackGameFolder(const std::filesystem::path& folder, std::string key, std::string* error)
{
    std::optional<std::vector<uint8_t>> manifest = ReadWholeFile(folder / "game.manifest");
    if (!manifest) {
        Refuse(error, "no game.manifest in " + Platform::PathToUtf8(folder));
        return std::nullopt;
    }
    PackWriter writer(std::move(key));
    if (!writer.AddFolder(folder, error)) {
        return std::nullopt;
    }
    // Only a pack at the top of the folder is dropped, "sub/game.orvpak" stays. Otherwise packing
    // a folder that already holds its pack would nest the old one in the new.
    std::erase_if(writer.entries, [](const PackWriterEntry& entry) { return entry.path == "game.orvpak"; });
    writer.Add(std::string(kPackManifestPath), *manifest);

    // What the reader would refuse is refused here, by name, instead of in the player.
    uint64_t indexBytes = 0;
    for (const PackWriterEntry& entry : writer.entries) {
        if (entry.path.size() > PackFormat::kMaxPathLength) {
            Refuse(error, "path longer than " + std::to_string(PackFormat::kMaxPathLength) + " bytes: " + entry.path);
            return std::nullopt;
        }
        if (entry.data.size() > PackFormat::kMaxFileSize) {
            Refuse(error, "file larger than " + std::to_string(PackFormat::kMaxFileSize) + " bytes: " + entry.path);
            return std::nullopt;
        }
        // Mirrors the record Build writes, fixed fields plus the path's bytes, to know the index
        // size without building it.
        indexBytes += PackFormat::kRecordFixedSize + entry.path.size();
    }
    if (writer.entries.size() > PackFormat::kMaxEntryCount || indexBytes > PackFormat::kMaxIndexSize) {
        Refuse(error, std::to_string(writer.entries.size()) + " files are more than a pack holds");
        return std::nullopt;
    }
    return writer;
}

} // namespace Orvek::Build
