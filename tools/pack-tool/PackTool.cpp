// Packs a game folder into the one file a built game ships as:
//   orvek-pack <game folder> [<pack file>]
// The pack ("game.orvpak" in the current folder unless named) holds every file of the folder and its
// "game.manifest" as the build manifest, written with the key this build of the player opens packs with
// (ORVEK_PACK_KEY).

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "Build/PackKey.h"
#include "Build/PackWriter.h"
#include "Platform/Utf8Path.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: orvek-pack <game folder> [<pack file, default game.orvpak>]\n");
        return 2;
    }
    const std::filesystem::path folder = Orvek::Platform::PathFromUtf8(argv[1]);
    const std::filesystem::path pack = Orvek::Platform::PathFromUtf8(argc == 3 ? argv[2] : "game.orvpak");
    std::string error;
    const std::optional<Orvek::Build::PackWriter> writer =
        Orvek::Build::PackGameFolder(folder, Orvek::Build::DefaultPackKey(), &error);
    if (!writer) {
        std::fprintf(stderr, "orvek-pack: %s\n", error.c_str());
        return 1;
    }
    if (!writer->WriteTo(pack)) {
        std::fprintf(stderr, "orvek-pack: cannot write %s\n", Orvek::Platform::PathToUtf8(pack).c_str());
        return 1;
    }
    std::printf("orvek-pack: %zu files of %s packed into %s\n", writer->entries.size() - 1, argv[1],
                Orvek::Platform::PathToUtf8(pack).c_str());
    return 0;
}
