// Files, the environment and other programs, for tests that check against the outside world.
#pragma once

#include <optional>
#include <string>

#include "support/fake_streams.h"

namespace tessel::test {

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& content);

struct CommandResult {
    int status;
    std::string output;  // Standard output only.
};

// A fresh folder that is removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Runs a shell command inside the folder.
    CommandResult Try(const std::string& command) const;
    // The same for a command that must succeed; gives its standard output.
    std::string Run(const std::string& command) const;

private:
    std::string m_path;
};

// Sets an environment variable for a scope; null unsets it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// For a scope, makes the user's locale, and the process's, one with a decimal comma. The locale is
// compiled on the spot, so none needs to be installed.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    ~DecimalCommaLocale();

private:
    TempDir m_folder;
    ScopedEnvironment m_path;
    ScopedEnvironment m_name;
};

}  // namespace tessel::test
