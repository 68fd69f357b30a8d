#include "Audio/AudioFileHeader.h"

#include <cstddef>

namespace Orvek::Audio {

namespace {

// What the audio library can play: its channel maps end at 254, its rates at 384 kHz; FLAC allows more.
constexpr uint32_t kMaxChannels = 254;
constexpr uint32_t kMaxWaveRate = 384000;
constexpr uint32_t kMaxFlacRate = 655350;
// A FLAC frame holds at most 65535 samples per channel and takes several bytes, so no file holds more
// frames than this many per byte of it.
constexpr uint64_t kMaxFlacFramesPerByte = 65535;

bool Starts(const std::vector<uint8_t>& bytes, std::size_t at, const char* tag)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (at + i >= bytes.size() || bytes[at + i] != static_cast<uint8_t>(tag[i])) {
            return false;
        }
    }
    return true;
}

uint64_t BigEndian(const std::vector<uint8_t>& bytes, std::size_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[at + std::size_t(i)];
    }
    return value;
}

uint32_t LittleEndian(const std::vector<uint8_t>& bytes, std::size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + std::size_t(i)];
    }
    return value;
}

/// Past any ID3 tags in front of the stream, as the FLAC decoder skips them.
std::size_t SkipId3Tags(const std::vector<uint8_t>& bytes)
{
    std::size_t at = 0;
    while (at + 10 <= bytes.size() && bytes[at] == 'I' && bytes[at + 1] == 'D' && bytes[at + 2] == '3') {
        std::size_t size = 0;
        for (std::size_t i = 6; i < 10; ++i) {
            size = (size << 7) | (bytes[at + i] & 0x7f);
        }
        at += 10 + size + ((bytes[at + 5] & 0x10) != 0 ? 10 : 0);
    }
    return at;
}

std::string CheckFlac(const std::vector<uint8_t>& bytes, std::size_t at)
{
    // "fLaC", then the first metadata block, which is the stream info when its type is 0 and it is 34 long.
    const std::size_t info = at + 8;
    if (info + 18 > bytes.size() || (bytes[at + 4] & 0x7f) != 0 || BigEndian(bytes, at + 5, 3) != 34) {
        return {}; // the decoder refuses a stream without its stream info
    }
    const uint64_t packed = BigEndian(bytes, info + 10, 8); // rate 20 bits, channels 3, bits 5, frames 36
    const uint32_t rate = uint32_t(packed >> 44);
    const uint32_t bits = uint32_t((packed >> 36) & 0x1f) + 1;
    const uint64_t frames = packed & 0xfffffffffull;
    if (rate == 0) {
        return "FLAC header declares 0 Hz";
    }
    if (rate > kMaxFlacRate) {
        return "FLAC header declares " + std::to_string(rate) + " Hz";
    }
    if (bits < 4) {
        return "FLAC header declares " + std::to_string(bits) + " bits per sample";
    }
    if (frames / kMaxFlacFramesPerByte > bytes.size()) {
        return "FLAC header declares " + std::to_string(frames) + " frames, more than the file can hold";
    }
    return {};
}

std::string CheckWave(const std::vector<uint8_t>& bytes)
{
    // "RIFF" size "WAVE", then chunks of id and little-endian size, padded to even sizes.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = LittleEndian(bytes, at + 4, 4);
        if (!Starts(bytes, at, "fmt ")) {
            at += 8 + std::size_t(size) + (size & 1);
            continue;
        }
        if (size < 16 || at + 24 > bytes.size()) {
            return "WAV format chunk cut short";
        }
        const uint32_t channels = LittleEndian(bytes, at + 10, 2);
        const uint32_t rate = LittleEndian(bytes, at + 12, 4);
        const uint32_t blockAlign = LittleEndian(bytes, at + 20, 2);
        const uint32_t bits = LittleEndian(bytes, at + 22, 2);
        if (channels == 0 || channels > kMaxChannels) {
            return "WAV header declares " + std::to_string(channels) + " channels";
        }
        if (rate == 0 || rate > kMaxWaveRate) {
            return "WAV header declares " + std::to_string(rate) + " Hz";
        }
        if (blockAlign == 0 || bits == 0) {
            return "WAV header declares frames of no size";
        }
        return {};
    }
    return {};
}

} // namespace

std::string CheckAudioFileHeader(const std::vector<uint8_t>& bytes)
{
    const std::size_t start = SkipId3Tags(bytes);
    if (Starts(bytes, start, "fLaC")) {
        return CheckFlac(bytes, start);
    }
    if (Starts(bytes, 0, "RIFF") && Starts(bytes, 8, "WAVE")) {
        return CheckWave(bytes);
    }
    return {};
}

} // namespace Orvek::Audio
