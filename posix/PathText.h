#pragma once

#include <string>
#include <string_view>

// Paths as plain strings, as the kernel takes them. std::filesystem would do the same joins and
// splits, and bring three of the C++ library's pages into every start for them.
namespace fm {

// The folder that `path` names its last part in: "a" for "a/b", "/" for "/a", empty for "a".
std::string_view parentFolder(std::string_view path);

// The folder to open for `path`'s last part: its parent folder, or "." where it names none.
std::string folderOf(std::string_view path);

// The part of `path` after its last slash.
std::string_view lastName(std::string_view path);

// `name` in `folder`: `name` itself where it is absolute, or where `folder` is empty.
std::string joinedPath(std::string_view folder, std::string_view name);

bool isAbsolutePath(std::string_view path);

// What the symbolic link `link` holds, however long; with the errno in `error` where it cannot
// be read.
std::string linkText(const std::string& link, int& error);

// Makes the folder `path` and every missing folder on the way, as mkdir -p does; gives the errno
// of the step that failed, ENOTDIR where something else stands in the folder's place, or 0.
int makeFolders(const std::string& path);

}  // namespace fm
