#include "zip/name.h"

#include <tessel/zip.h>

#include "foundation/string_util.h"

namespace tessel {
namespace {

constexpr std::string_view kParent = "..";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Drops leading drives, such as "C:", and separators.
std::string_view WithoutRoot(std::string_view path) {
    for (;;) {
        if (path.size() >= 2 && path[1] == ':')
            path.remove_prefix(2);
        else if (!path.empty() && IsSeparator(path[0]))
            path.remove_prefix(1);
        else
            return path;
    }
}

// Whether the characters at `index`, which is inside `path`, are a whole ".." component.
bool IsParentAt(std::string_view path, std::size_t index) {
    const std::size_t end = index + kParent.size();
    return path.substr(index).starts_with(kParent) &&
           (index == 0 || IsSeparator(path[index - 1])) &&
           (end == path.size() || IsSeparator(path[end]));
}

}  // namespace

std::string_view SafePart(std::string_view name) {
    std::string_view path = WithoutRoot(name.substr(0, name.find('\0')));
    if (path.find(kParent) == path.npos)
        return path;

    // The order matters: a cut takes the separator that the next ".." would need in front of it.
    for (const std::string_view climb : {"\\..\\", "\\../", "/../", "/..\\"}) {
        for (auto at = path.find(climb); at != path.npos; at = path.find(climb))
            path = WithoutRoot(path.substr(at + climb.size()));
    }
    while (IsParentAt(path, 0))
        path = WithoutRoot(path.substr(kParent.size()));
    if (path.ends_with(kParent) && IsParentAt(path, path.size() - kParent.size()))
        return {};
    return path;
}

std::optional<CCA_String> Sanitized(const CCA_String& name) {
    const std::string_view safe = SafePart(ViewOf(name));
    return safe.size() == ViewOf(name).size() ? name : CopyOf(safe);
}

}  // namespace tessel

void CA_SanitizeZipPath(CCA_String& name) {
    name = tessel::Sanitized(name).value_or(CCA_String());
}
