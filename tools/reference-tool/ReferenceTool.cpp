// Writes the game maker's reference pages from the engine's tables, or checks that the checked-in pages are
// what it would write:
//   orvek-reference <folder>           writes records.md, script-functions.md and nodes.md into folder
//   orvek-reference --check <folder>   exits 1, naming each page that differs, when the pages are out of date
// Either way a note that names nothing, or a component, code or method without its note, is a fault (exit 1).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ReferencePages.h"

namespace {

struct Page {
    const char* file;
    std::string (*make)(Orvek::Reference::Faults& faults);
};

constexpr Page kPages[] = {
    {"records.md", &Orvek::Reference::RecordsPage},
    {"script-functions.md", &Orvek::Reference::ScriptFunctionsPage},
    {"nodes.md", &Orvek::Reference::NodesPage},
};

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

/// The first line on which two texts differ, counted from 1.
std::size_t FirstDifferentLine(const std::string& a, const std::string& b)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
        line += a[i] == '\n' ? 1 : 0;
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: orvek-reference [--check] <docs/reference folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    Orvek::Reference::Faults faults;
    int status = 0;
    for (const Page& page : kPages) {
        const std::string text = page.make(faults);
        const std::filesystem::path path = folder / page.file;
        if (check) {
            const std::string stored = ReadText(path);
            if (stored != text) {
                std::fprintf(stderr,
                             "%s is out of date from line %zu: run orvek-reference %s (build/<preset>/bin) and "
                             "commit the pages\n",
                             path.string().c_str(), FirstDifferentLine(stored, text), folder.string().c_str());
                status = 1;
            }
        } else if (!WriteText(path, text)) {
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
            status = 1;
        }
    }
    for (const std::string& fault : faults) {
        std::fprintf(stderr, "fault: %s\n", fault.c_str());
    }
    if (!faults.empty()) {
        std::fprintf(stderr, "%zu faults: mend tools/reference-tool/ReferenceNotes.cpp\n", faults.size());
        status = 1;
    }
    if (status == 0) {
        std::printf("%s: the reference pages %s\n", folder.string().c_str(), check ? "are up to date" : "written");
    }
    return status;
}
