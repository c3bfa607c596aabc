#include "files/FileData.h"

#include "base/Utf8.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include "windows/WideText.h"
#include "windows/WinHandle.h"

#include <windows.h>
#else
#include "base/UniqueHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
using SystemError = DWORD;

std::string SystemText(SystemError code)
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
#else
using SystemError = int;

std::string SystemText(SystemError code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);  // the GNU form returns the text
}

struct FileDescriptorTraits {
    static int invalid() { return -1; }
    static void close(int fd) { ::close(fd); }
};
using FileHandle = TUniqueHandle<int, FileDescriptorTraits>;

FileStamp StampOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size)};
}
#endif

std::string FullName(const fs::path& path)
{
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return DisplayName(error ? path : full);
}

[[noreturn]] void ThrowOpenError(const fs::path& path, SystemError code)
{
    throw EFOpenError("Impossible d'ouvrir le fichier \"" + FullName(path) + "\". " + SystemText(code));
}

[[noreturn]] void ThrowCreateError(const fs::path& path, SystemError code)
{
    throw EFCreateError("Impossible de créer le fichier \"" + FullName(path) + "\". " + SystemText(code));
}

// Reads in pieces small enough for one system call on every platform.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

fs::path TempName(const fs::path& target)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = ".selkora-";
    std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
    for (int i = 0; i < 16; ++i, bits >>= 4) name += digits[bits & 15u];
    const fs::path folder = target.parent_path();
    return (folder.empty() ? fs::path(".") : folder) / (name + ".tmp");
}

// The new files of every SafeFileWriter not yet moved into place or removed. Each is recorded
// under the lock as it is created and forgotten under the lock as it goes, so that
// RemoveTemporaryFiles finds every one.
struct TemporaryFiles {
    std::mutex mutex;
    std::set<fs::path> names;
};

TemporaryFiles& Temporaries()
{
    static TemporaryFiles files;
    return files;
}

// C0 and C1 controls and DEL, which a terminal or a log would act on.
bool IsControl(std::string_view sequence)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
    if (sequence.size() == 1) return byte(0) < 0x20 || byte(0) == 0x7F;
    return sequence.size() == 2 && byte(0) == 0xC2 && byte(1) < 0xA0;
}

void AppendEscaped(std::string& out, std::string_view sequence)
{
    static const char digits[] = "0123456789abcdef";
    if (sequence == "\n") {
        out += "\\n";
    } else if (sequence == "\t") {
        out += "\\t";
    } else if (sequence == "\r") {
        out += "\\r";
    } else {
        for (const char c : sequence) {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15u];
        }
    }
}

// UTF-8 fit for one line of a message: bytes that are not UTF-8 become U+FFFD, controls escapes.
std::string EscapedText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const std::string_view sequence = bytes.substr(i, length);
        if (IsControl(sequence)) {
            AppendEscaped(out, sequence);
        } else {
            out.append(sequence);
        }
        i += length;
    }
    return out;
}

}  // namespace

void RemoveTemporaryFiles()
{
    TemporaryFiles& files = Temporaries();
    files.mutex.lock();  // for good: no new file may appear
    for (const fs::path& name : files.names) {
        std::error_code ignored;
        fs::remove(name, ignored);
    }
}

struct SafeFileWriter::State {
    fs::path target;  // where the file goes: what a link names
    fs::path shown;   // the caller's name, for errors
    fs::path temp;
    FileHandle file;
};

#ifdef _WIN32
SafeFileWriter::SafeFileWriter(const fs::path& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.target = s.shown = path;
    // The move at the end would replace a read-only file on some systems and fail on others
    // after all the work; it fails here, as writing to the file would.
    const DWORD attributes = GetFileAttributesW(s.target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowCreateError(s.shown, ERROR_ACCESS_DENIED);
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
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowCreateError(s.shown, error);
    }
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
        DWORD written = 0;
        if (!WriteFile(state_->file.get(), bytes.data(), piece, &written, nullptr))
            ThrowCreateError(state_->shown, GetLastError());
        if (written == 0) ThrowCreateError(state_->shown, ERROR_DISK_FULL);
        bytes = bytes.subspan(written);
    }
}

void SafeFileWriter::Commit()
{
    State& s = *state_;
    if (!FlushFileBuffers(s.file.get()) || !CloseHandle(s.file.release())) ThrowCreateError(s.shown, GetLastError());
    const std::lock_guard lock(Temporaries().mutex);
    if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowCreateError(s.shown, GetLastError());
    Temporaries().names.erase(s.temp);
    s.temp.clear();
}
#else
SafeFileWriter::SafeFileWriter(const fs::path& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.shown = path;
    // Writing through a symbolic link replaces the file it names, not the link.
    std::error_code error;
    s.target = fs::is_symlink(path, error) ? fs::canonical(path, error) : path;
    if (error) s.target = path;
    struct stat existing {};
    const bool replaces = ::stat(s.target.c_str(), &existing) == 0;
    // rename() would replace a file that we may not write to; the target must be writable.
    if (replaces && ::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) ThrowCreateError(s.shown, errno);
    // Unique names are tried until one can be created; any other failure is final. The name is
    // recorded first: once the file exists, nothing may fail before the destructor would remove it.
    const std::lock_guard lock(Temporaries().mutex);
    for (;;) {
        s.temp = TempName(s.target);
        Temporaries().names.insert(s.temp);
        s.file = FileHandle(::open(s.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (s.file) {
            // The replaced file keeps its permissions.
            if (replaces) ::fchmod(s.file.get(), existing.st_mode & 07777);
            return;
        }
        const int error = errno;
        Temporaries().names.erase(s.temp);
        s.temp.clear();
        if (error != EEXIST) ThrowCreateError(s.shown, error);
    }
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(state_->file.get(), bytes.data(), std::min(bytes.size(), largest_transfer));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowCreateError(state_->shown, errno);
        }
        if (written == 0) ThrowCreateError(state_->shown, ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void SafeFileWriter::Commit()
{
    State& s = *state_;
    if (::fsync(s.file.get()) != 0 || ::close(s.file.release()) != 0) ThrowCreateError(s.shown, errno);
    const std::lock_guard lock(Temporaries().mutex);
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0) ThrowCreateError(s.shown, errno);
    Temporaries().names.erase(s.temp);
    s.temp.clear();
}
#endif

SafeFileWriter::~SafeFileWriter()
{
    if (state_->temp.empty()) return;
    state_->file.reset();
    const std::lock_guard lock(Temporaries().mutex);
    std::error_code ignored;
    fs::remove(state_->temp, ignored);
    Temporaries().names.erase(state_->temp);
}

#ifdef _WIN32
std::string DisplayName(const fs::path& path)
{
    return EscapedText(WideToUtf8(path.native()));
}

struct FileReader::State {
    FileHandle file;
    FileStamp stamp;
};

FileStamp FileReader::StampNow() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(state_->file.get(), &info)) ThrowOpenError(path_, GetLastError());
    const auto wide = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
    return {info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
            wide(info.nFileSizeHigh, info.nFileSizeLow)};
}

FileReader::FileReader(const fs::path& path) : state_(std::make_unique<State>()), path_(path)
{
    state_->file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!state_->file) ThrowOpenError(path, GetLastError());
    // Only files on a disk have an end that is known beforehand; a pipe or a device may never end.
    if (GetFileType(state_->file.get()) != FILE_TYPE_DISK) {
        throw EFOpenError("Impossible d'ouvrir le fichier \"" + FullName(path) +
                          "\". It is a pipe or a device, not a regular file");
    }
    state_->stamp = StampNow();
}

std::size_t FileReader::Read(std::span<std::uint8_t> buffer)
{
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min(buffer.size(), largest_transfer));
    if (!ReadFile(state_->file.get(), buffer.data(), piece, &got, nullptr)) ThrowOpenError(path_, GetLastError());
    return got;
}

void FileReader::Rewind()
{
    if (!SetFilePointerEx(state_->file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        ThrowOpenError(path_, GetLastError());
}
#else
std::string DisplayName(const fs::path& path)
{
    return EscapedText(path.native());
}

struct FileReader::State {
    FileHandle file;
    FileStamp stamp;
};

FileStamp FileReader::StampNow() const
{
    struct stat status {};
    if (::fstat(state_->file.get(), &status) != 0) ThrowOpenError(path_, errno);
    return StampOf(status);
}

FileReader::FileReader(const fs::path& path) : state_(std::make_unique<State>()), path_(path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    state_->file = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!state_->file) ThrowOpenError(path, errno);
    struct stat status {};
    if (::fstat(state_->file.get(), &status) != 0) ThrowOpenError(path, errno);
    // Only regular files have an end that is known beforehand: a device or a pipe may never end.
    if (S_ISDIR(status.st_mode)) ThrowOpenError(path, EISDIR);
    if (!S_ISREG(status.st_mode)) {
        const char* kind = S_ISFIFO(status.st_mode) ? "a pipe" : S_ISSOCK(status.st_mode) ? "a socket" : "a device";
        throw EFOpenError("Impossible d'ouvrir le fichier \"" + FullName(path) + "\". It is " + kind +
                          ", not a regular file");
    }
    state_->stamp = StampOf(status);
}

std::size_t FileReader::Read(std::span<std::uint8_t> buffer)
{
    for (;;) {
        const ssize_t got = ::read(state_->file.get(), buffer.data(), std::min(buffer.size(), largest_transfer));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) ThrowOpenError(path_, errno);
    }
}

void FileReader::Rewind()
{
    if (::lseek(state_->file.get(), 0, SEEK_SET) != 0) ThrowOpenError(path_, errno);
}
#endif

FileReader::~FileReader() = default;

std::uint64_t FileReader::Size() const
{
    return state_->stamp.size;
}

const FileStamp& FileReader::Stamp() const
{
    return state_->stamp;
}

void WriteFileSafely(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    SafeFileWriter file(path);
    file.Write(bytes);
    file.Commit();
}
