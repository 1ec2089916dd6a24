// Loads an arbitrary language catalogue file (en.json, and ar.json when the first byte says so)
// from a private folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/update_texts.h"

namespace {

// One folder per process, made on the first call and reused afterwards; the process id keeps
// parallel fuzzing processes from sharing catalogue files.
std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("catalogue-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::filesystem::path folder = Folder();
    // The low bit of the first byte picks the catalogue; the other name is removed so a file left
    // by an earlier input does not reach the loader.
    const bool arabic = data[0] & 1;
    std::filesystem::remove(folder / (arabic ? "en.json" : "ar.json"));
    {
        std::ofstream out(folder / (arabic ? "ar.json" : "en.json"),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    (void)LoadUpdateTexts({folder});
    return 0;
}
