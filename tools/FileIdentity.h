// Files known by device and inode, so that no spelling, link or path form of a name can make
// two names of one file look like two files.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of an existing file, links followed.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file);

// Where a file that may not exist yet would be: links followed, the identity of the nearest
// existing folder on its path and the rest of the path below that folder.
struct FilePlace {
    FileIdentity folder;
    std::string rest;  // empty when the file itself exists
    auto operator<=>(const FilePlace&) const = default;
};
FilePlace PlaceOf(const std::filesystem::path& file);
