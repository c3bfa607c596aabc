// The file layer on Windows: wide names, file handles, MoveFileEx over the target, the system's
// error texts.
#include "files/FileData.h"

#include "files/FileDataInternal.h"
#include "windows/WideText.h"
#include "windows/WinHandle.h"

#include <algorithm>

#include <windows.h>

namespace fs = std::filesystem;
using namespace file_data;

namespace {

std::string SystemText(DWORD code)
{
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                  static_cast<DWORD>(std::size(buffer)), nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
        --length;
    if (length == 0) return "Error " + std::to_string(code);
    return WideToUtf8(std::wstring_view(buffer, length));
}

using FileHandle = TFileHandle;

}  // namespace

namespace file_data {

std::string WhyNotReplaceable(const fs::path& path)
{
    // Folders open only with backup semantics; the attributes tell them apart first.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "It is a folder, not a regular file";
    // NUL, CON, COM1 and named pipes exist in every folder, or none; only their handles tell.
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) == FILE_TYPE_DISK) return {};
    return "It is a device or a pipe, not a regular file";
}

}  // namespace file_data

struct SafeFileWriter::State {
    fs::path target;
    fs::path temp;
    FileHandle file;
};

SafeFileWriter::SafeFileWriter(const fs::path& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = path;
    RefuseUnlessReplaceable(path);
    // The move at the end would replace a read-only file on some systems and fail on others
    // after all the work; it fails here, as writing to the file would.
    const DWORD attributes = GetFileAttributesW(s.target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowCreateError(s.target, SystemText(ERROR_ACCESS_DENIED));
    // Unique names are tried until one can be created; any other failure is final. The name is
    // recorded first: once the file exists, nothing may fail before the destructor would remove it.
    const std::lock_guard lock(Temporaries().mutex);
    for (;;) {
        s.temp = TempName(s.target);
        Temporaries().names.insert(s.temp);
        s.file = FileHandle(CreateFileW(s.temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (s.file) return;
        const DWORD error = GetLastError();
        Temporaries().names.erase(s.temp);
        s.temp.clear();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowCreateError(s.target, SystemText(error));
    }
}

SafeFileWriter::~SafeFileWriter()
{
    DiscardTemporary(*state_);
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
        DWORD written = 0;
        if (!WriteFile(state_->file.get(), bytes.data(), piece, &written, nullptr))
            ThrowCreateError(state_->target, SystemText(GetLastError()), EFileError::Step::write);
        if (written == 0) ThrowCreateError(state_->target, SystemText(ERROR_DISK_FULL), EFileError::Step::write);
        bytes = bytes.subspan(written);
    }
}

void SafeFileWriter::Commit()
{
    State& s = *state_;
    if (!FlushFileBuffers(s.file.get()) || !CloseHandle(s.file.release()))
        ThrowCreateError(s.target, SystemText(GetLastError()), EFileError::Step::write);
    const std::lock_guard lock(Temporaries().mutex);
    // The name may have become a pipe or a device since it was checked.
    if (const std::string why = WhyNotReplaceable(s.target); !why.empty()) ThrowCreateError(s.target, why);
    if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowCreateError(s.target, SystemText(GetLastError()));
    Temporaries().names.erase(s.temp);
    s.temp.clear();
}

std::string DisplayName(const fs::path& path)
{
    return EscapedText(WideToUtf8(path.native()));
}

struct FileReader::State {
    FileHandle file;
};

FileStamp FileReader::StampNow() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(state_->file.get(), &info)) ThrowOpenError(path_, SystemText(GetLastError()));
    const auto wide = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
    return {info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
            wide(info.nFileSizeHigh, info.nFileSizeLow)};
}

FileReader::FileReader(StandardInput) : state_(std::make_unique<State>()), path_("-")
{
    HANDLE duplicate = nullptr;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        ThrowOpenError(path_, SystemText(ERROR_INVALID_HANDLE));
    state_->file = FileHandle(duplicate);
    switch (GetFileType(duplicate)) {
    case FILE_TYPE_DISK: {
        // Some handles to files tell no identity or size (Wine's for a Unix descriptor): such
        // an input is read once, as a pipe is.
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER at{};
        if (GetFileInformationByHandle(duplicate, &info) &&
            SetFilePointerEx(duplicate, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
            start_ = static_cast<std::uint64_t>(at.QuadPart);
            stamp_ = StampNow();
            break;
        }
        [[fallthrough]];
    }
    case FILE_TYPE_PIPE:
        BeginStream();
        break;
    default:
        ThrowOpenError(path_, "It is a terminal or a device, not a file or a pipe");
    }
}

FileReader::FileReader(const fs::path& path) : state_(std::make_unique<State>()), path_(path)
{
    state_->file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state_->file) ThrowOpenError(path, SystemText(GetLastError()));
    // Only files on a disk have an end that is known beforehand; a pipe or a device may never end.
    if (GetFileType(state_->file.get()) != FILE_TYPE_DISK)
        ThrowOpenError(path, "It is a pipe or a device, not a regular file");
    stamp_ = StampNow();
}

FileReader::~FileReader() = default;

std::size_t FileReader::ReadFromSystem(std::span<std::uint8_t> buffer)
{
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min(buffer.size(), largest_transfer));
    if (!ReadFile(state_->file.get(), buffer.data(), piece, &got, nullptr)) {
        // A pipe ends so when its writer has closed it.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        ThrowOpenError(path_, SystemText(GetLastError()), EFileError::Step::read);
    }
    return got;
}

void FileReader::RewindFile()
{
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(start_);
    if (!SetFilePointerEx(state_->file.get(), start, nullptr, FILE_BEGIN))
        ThrowOpenError(path_, SystemText(GetLastError()), EFileError::Step::read);
}

std::string SystemErrorText(std::int64_t code)
{
    return SystemText(static_cast<DWORD>(code));
}
