/*
 * Reads and writes whole files, runs shell commands in a temporary folder and overrides
 * environment variables for a scope. The locale class combines these: it writes a source into its
 * folder, compiles it there, and switches the process over through the two variables.
 */
#include "support/shell.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tessel::test {

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(file), {}};
}

void WriteFile(const std::string& path, const Bytes& content) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
    EXPECT_TRUE(file.flush()) << "cannot write " << path;
}

// mkdtemp() replaces the six X's in place, so m_path then holds the real name.
TempDir::TempDir() : m_path(std::filesystem::temp_directory_path() / "tessel-test-XXXXXX") {
    EXPECT_NE(mkdtemp(m_path.data()), nullptr);
}

TempDir::~TempDir() {
    std::filesystem::remove_all(m_path);
}

CommandResult TempDir::Try(const std::string& command) const {
    // If cd fails, the shell exits with its status, so the command can't run in another folder.
    std::FILE* pipe = popen(("cd '" + m_path + "' || exit\n" + command).c_str(), "r");
    if (!pipe)
        return {-1, {}};
    std::string output;
    char chunk[4096];
    while (const std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, count);
    const int status = pclose(pipe);
    // A command ended by a signal gives -1, as a failed popen() does; `exit 3` gives 3.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string TempDir::Run(const std::string& command) const {
    const CommandResult result = Try(command);
    EXPECT_EQ(result.status, 0) << command << '\n' << result.output;
    return result.output;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    // Copied, because setenv() may invalidate the pointer from getenv().
    if (const char* previous = std::getenv(name))
        m_previous = previous;
    value ? setenv(name, value, 1) : unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
    m_previous ? setenv(m_name, m_previous->c_str(), 1) : unsetenv(m_name);
}

DecimalCommaLocale::DecimalCommaLocale()
    : m_path("LOCPATH", m_folder.Path().c_str()), m_name("LC_ALL", "comma") {
    // localedef warns of the categories that are left out, and fills them in.
    WriteFile(m_folder / "source", ToBytes("LC_NUMERIC\n"
                                           "decimal_point \",\"\n"
                                           "thousands_sep \"\"\n"
                                           "grouping -1\n"
                                           "END LC_NUMERIC\n"));
    // Try() rather than Run(), since warnings can make the exit status nonzero; setlocale() below
    // shows whether the locale is usable.
    m_folder.Try("localedef --force --quiet -i source ./comma 2>&1");
    EXPECT_NE(std::setlocale(LC_ALL, ""), nullptr);
}

// The body runs before the members are destroyed, so the process leaves the locale first; then the
// variables are restored, and the folder goes last.
DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, "C");
}

}  // namespace tessel::test
