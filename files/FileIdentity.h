// Files known by device and inode (on Windows volume serial number and file index), so that no
// spelling, link or path form of a name can make two names of one file look like two files.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

struct FileIdentity {
    std::uint64_t volume = 0, index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of an existing file, links followed; the system's part, in FileIdentityPosix.cpp
// or FileIdentityWindows.cpp.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file);

// Of the file that the standard input reads, or the standard output writes to, when it is one.
std::optional<FileIdentity> IdentityOfStandardInput();
std::optional<FileIdentity> IdentityOfStandardOutput();

// Where a file that may not exist yet would be: links followed, the identity of the nearest
// existing folder on its path and the rest of the path below that folder.
struct FilePlace {
    FileIdentity folder;
    std::filesystem::path::string_type rest;  // empty when the file itself exists
    auto operator<=>(const FilePlace&) const = default;
};
FilePlace PlaceOf(const std::filesystem::path& file);
