// Registering and finding audio clips by path once many clips are registered, as scripts do when they play
// sounds by name. The floor is a hash map from path to handle of the same size, looked up with the same paths.
// Setting up registers every clip once, which logs two lines per clip.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Audio/SimpleAudio.h"
#include "Build/ContentSource.h"

namespace {

using namespace Orvek;

std::string ClipPath(int64_t i) { return "sounds/clip" + std::to_string(i) + ".wav"; }

/// An engine without a device over an empty game folder, with count clips registered.
struct RegisteredClips {
    explicit RegisteredClips(int64_t count)
    {
        root = std::filesystem::temp_directory_path() / ("orvek-audio-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        content = Build::ContentSource::FromFolder(root);
        audio = std::make_unique<Audio::SimpleAudio>(Audio::SimpleAudioConfig{&content, true});
        audio->Initialize();
        for (int64_t i = 0; i < count; ++i) {
            audio->LoadClip(ClipPath(i));
        }
    }
    ~RegisteredClips()
    {
        audio.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    Build::ContentSource content;
    std::unique_ptr<Audio::SimpleAudio> audio;
};

/// The newest clip's path looked up again, as a script playing the sound it just named.
void BM_LoadRegisteredClip(benchmark::State& state)
{
    RegisteredClips clips(state.range(0));
    const std::string newest = ClipPath(state.range(0) - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(clips.audio->LoadClip(newest));
    }
}
BENCHMARK(BM_LoadRegisteredClip)->Arg(1000)->Arg(8000);

void BM_LoadRegisteredClipFloor(benchmark::State& state)
{
    std::unordered_map<std::string, uint32_t> byPath;
    for (int64_t i = 0; i < state.range(0); ++i) {
        byPath.emplace(ClipPath(i), static_cast<uint32_t>(i + 1));
    }
    const std::string newest = ClipPath(state.range(0) - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(byPath.find(newest)->second);
    }
}
BENCHMARK(BM_LoadRegisteredClipFloor)->Arg(1000)->Arg(8000);

} // namespace

BENCHMARK_MAIN();
