/*
 * Merges the listings of one or two root folders into a single list sorted by file name, and finds
 * one file in it by its name with or without a prefix. The lookup by name goes through the same
 * merged list, so it sees the files that the listing gives.
 */
#include "support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tessel::test {

std::vector<std::string> TestFiles(const std::string& folder) {
    std::vector<std::filesystem::path> roots = {TESSEL_TEST_FILES};
    // A variable set to empty text counts as unset; as a root it would make `folder` relative to
    // the working directory.
    if (const char* corpus = std::getenv("TESSEL_CORPUS"); corpus && *corpus)
        roots.emplace_back(corpus);
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& root : roots) {
        // Receives the failure to open a folder, so a root that lacks it adds nothing instead of
        // throwing.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
            const bool known = std::ranges::any_of(files, [&](const std::filesystem::path& file) {
                return file.filename() == entry.path().filename();
            });
            if (entry.is_regular_file() && !known)
                files.push_back(entry.path());
        }
    }
    std::ranges::sort(files, {}, &std::filesystem::path::filename);
    return {files.begin(), files.end()};
}

std::string TestFile(const std::string& path) {
    const std::filesystem::path wanted(path);
    const std::string name = wanted.filename().string();
    std::string found;
    for (const std::string& file : TestFiles(wanted.parent_path().string())) {
        const std::string candidate = std::filesystem::path(file).filename().string();
        if (candidate == name || candidate.ends_with("-" + name)) {
            // A second match makes the name ambiguous: "a-x.bmp" and "b-x.bmp" both answer for
            // "x.bmp".
            if (!found.empty())
                return {};
            found = file;
        }
    }
    return found;
}

}  // namespace tessel::test
