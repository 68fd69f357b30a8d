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

} // namespace Orvek::Testing
