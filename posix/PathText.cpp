/*
 * Splits and joins paths by their text alone, without resolving links or dots; only linkText() and
 * makeFolders() ask the file system, and they report failures as errno values.
 */
#include "posix/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fm {

// The result points into `path`, which must outlive it.
std::string_view parentFolder(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // Skips a run of slashes: "a//b" gives "a". Nothing before them means the root, so one slash
    // is kept.
    const auto end = path.find_last_not_of('/', slash);
    return end == std::string_view::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

std::string folderOf(std::string_view path) {
    const std::string_view parent = parentFolder(path);
    return parent.empty() ? "." : std::string(parent);
}

std::string_view lastName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinedPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || isAbsolutePath(name)) {
        return std::string(name);
    }
    std::string joined(folder);
    if (joined.back() != '/') {
        joined += '/';
    }
    return joined += name;
}

bool isAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string linkText(const std::string& link, int& error) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
        if (length < 0) {
            error = errno;
            return {};
        }
        // readlink() cuts a long text without an error, so a completely filled buffer may hold
        // only part of it and is doubled for another try.
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

int makeFolders(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    }
    std::size_t end = 0;
    do {
        // Searching from `end + 1` passes a leading slash: "/a/b" makes "/a", then "/a/b" once no
        // slash is left.
        end = path.find('/', end + 1);
        if (::mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
    } while (end != std::string::npos);
    // EEXIST was let pass above, also for a file in the last place, so the type is checked here.
    if (::stat(path.c_str(), &status) != 0) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}  // namespace fm
