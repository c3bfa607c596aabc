/*
 * Asks a handle for volume serial number and file index, whether opened here from a name or held
 * by the process as a standard stream, so the two compare equal for one file.
 */
#include "files/FileIdentity.h"

#include "windows/WinHandle.h"

#include <windows.h>

namespace {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // The high half is widened before the shift, which 32 bits could not hold: high 1, low 2 gives
    // 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOfStream(DWORD which)
{
    const HANDLE stream = GetStdHandle(which);
    // GetStdHandle returns null when the process has no such stream.
    if (stream == INVALID_HANDLE_VALUE || !stream || GetFileType(stream) != FILE_TYPE_DISK) return std::nullopt;
    return IdentityOfHandle(stream);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file)
{
    // No access to the content is needed; folders open only with backup semantics.
    const TFileHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::nullopt;
    return IdentityOfHandle(handle.get());
}

std::optional<FileIdentity> IdentityOfStandardInput()
{
    return IdentityOfStream(STD_INPUT_HANDLE);
}

std::optional<FileIdentity> IdentityOfStandardOutput()
{
    return IdentityOfStream(STD_OUTPUT_HANDLE);
}
