#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Testing {

/// A 16-bit PCM WAV of frameCount frames (a quiet square wave), as the sound tests play it.
inline std::vector<uint8_t> MakeWav(uint32_t frameCount, uint32_t sampleRate = 48000, uint16_t channels = 1)
{
    std::vector<uint8_t> bytes;
    const auto put32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const auto put16 = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    const uint32_t dataBytes = frameCount * channels * 2u;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(channels);
    put32(sampleRate);
    put32(sampleRate * channels * 2u);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (uint32_t frame = 0; frame < frameCount; ++frame) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            put16(static_cast<uint16_t>((frame / 50) % 2 == 0 ? 2000 : -2000));
        }
    }
    return bytes;
}

/// The start of a FLAC file: its marker and a stream info block (the last metadata block) with the given
/// rate, channels, bits per sample and frame count, and no audio frames.
inline std::vector<uint8_t> MakeFlacHeader(uint32_t sampleRate, uint32_t channels, uint32_t bits, uint64_t frames)
{
    std::vector<uint8_t> bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    const uint64_t packed = (uint64_t(sampleRate) << 44) | (uint64_t((channels - 1) & 7) << 41) |
                            (uint64_t((bits - 1) & 0x1f) << 36) | (frames & 0xfffffffffull);
    for (int i = 7; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(packed >> (8 * i)));
    }
    bytes.resize(bytes.size() + 16, 0); // the MD5 signature
    return bytes;
}

} // namespace Orvek::Testing
