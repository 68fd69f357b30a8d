#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Audio {

/// Why the header of an audio file declares a stream that cannot be played (no samples per second, no
/// channels, more frames than the file can hold...), or empty when the decoder may have it. Checks the
/// FLAC and WAV headers; other files are left to the decoder. The audio library does not refuse such a
/// header cleanly: it divides by the rate, or frees its decoder twice when the format conversion fails.
std::string CheckAudioFileHeader(const std::vector<uint8_t>& bytes);

} // namespace Orvek::Audio
