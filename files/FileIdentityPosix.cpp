/*
 * Reduces stat on a name and fstat on a standard descriptor to the same device and inode pair, so
 * a redirected stream compares equal to the file's name.
 */
#include "files/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity IdentityOf(const struct stat& status)
{
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOfStream(int descriptor)
{
    struct stat status {};
    // A closed descriptor, pipe, terminal or device gives nothing; only regular files count.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return IdentityOf(status);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

std::optional<FileIdentity> IdentityOfStandardInput()
{
    return IdentityOfStream(STDIN_FILENO);
}

std::optional<FileIdentity> IdentityOfStandardOutput()
{
    return IdentityOfStream(STDOUT_FILENO);
}
