// Feeds arbitrary bytes to the checks that stand in front of the libraries that decode game media. With the first
// byte even, the rest is a sound file: when the header check passes it, the audio library decodes it as a sound
// of the engine's format (the conversion included). With it odd, the rest is a font file: the text rasteriser
// reads it through its content reader and draws a line with it when the table check keeps it. What the checks
// let through may not crash the library, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <miniaudio.h>

#include "Audio/AudioFileHeader.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "FixedContent.h"

namespace {

void DecodeSound(const std::vector<uint8_t>& bytes)
{
    if (!Orvek::Audio::CheckAudioFileHeader(bytes).empty()) {
        return;
    }
    // The engine's mixing format: two channels of floats at 48 kHz.
    const ma_decoder_config config = ma_decoder_config_init(ma_format_f32, 2, 48000);
    ma_decoder decoder;
    if (ma_decoder_init_memory(bytes.data(), bytes.size(), &config, &decoder) != MA_SUCCESS) {
        return;
    }
    float frames[2 * 1024];
    for (int block = 0; block < 16; ++block) {
        ma_uint64 read = 0;
        if (ma_decoder_read_pcm_frames(&decoder, frames, 1024, &read) != MA_SUCCESS || read == 0) {
            break;
        }
    }
    ma_decoder_uninit(&decoder);
}

void DrawText(const std::vector<uint8_t>& bytes)
{
    const FixedContent content(bytes);
    Orvek::Renderer::TextRasterizer rasterizer(&content);
    if (rasterizer.GetOrLoadFont("fonts/fuzz.ttf") == nullptr) {
        return;
    }
    Orvek::ECS::TextComponent text;
    text.text = "Fuzz Ag\xC3\xA9 0123";
    text.fontPath = "fonts/fuzz.ttf";
    text.fontSize = 16.0f;
    text.textureWidth = 64;
    text.textureHeight = 32;
    text.paddingX = 2.0f;
    text.paddingY = 2.0f;
    (void)rasterizer.Rasterize(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1u) == 0) {
        DecodeSound(bytes);
    } else {
        DrawText(bytes);
    }
    return 0;
}
