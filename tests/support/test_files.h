// The files of public test suites that the tests decode. The project keeps a copy of those whose
// licences allow it in tests/files; the environment variable TESSEL_CORPUS may name a fuller copy,
// whose files are added. Both are laid out as <format>/valid/<file> and <format>/expected/<file>,
// and each file's name begins with a prefix that tells which suite it comes from.
#pragma once

#include <string>
#include <vector>

namespace tessel::test {

// The paths of the files in `folder` (such as "png/valid") of both copies, in the order of their
// names. A name that both copies hold is given once, from the project's copy.
std::vector<std::string> TestFiles(const std::string& folder);

// The path of the one file that `path` names (such as "jbig2/expected/bitmap.bmp"), whose name may
// lack its prefix: "serenity-bitmap.bmp" answers for "bitmap.bmp". Empty when no single file does.
std::string TestFile(const std::string& path);

}  // namespace tessel::test
