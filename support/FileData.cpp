/*
 * Reads whole files into memory and replaces files by way of a temporary one, with separate code
 * for Windows and POSIX. Both sides use FileHandle, which closes what it owns, and the Throw
 * functions, which add the full name and the system's text to the error. ReadWholeFile fills a
 * buffer from BufferFor until a read returns nothing. WriteFileSafely needs TempFile's Create,
 * Write and MoveIntoPlace in that order; an exception on the way closes the handle and removes the
 * temporary file.
 */
#include "FileData.h"

#include <algorithm>
#include <new>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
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

// The first call, given no buffer, only counts the bytes. Empty text returns early because
// WideCharToMultiByte treats a length of 0 as an error.
std::string Utf8(const wchar_t* text, int length)
{
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string SystemText(SystemError code)
{
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
        --length;
    if (length == 0) return "Error " + std::to_string(code);
    return Utf8(buffer, static_cast<int>(length));
}

// Owner of one Win32 handle. INVALID_HANDLE_VALUE marks the empty state, so a moved-from or closed
// object does nothing in its destructor.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle()
    {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // The member is emptied before the result is known, so the destructor can't close the handle a
    // second time even when closing fails.
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE handle_;
};
#else
using SystemError = int;

std::string SystemText(SystemError code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);  // the GNU form returns the text
}

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle()
    {
        if (valid()) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};
#endif

// When the absolute path can't be worked out, the path is shown as passed, so that a file system
// error doesn't replace the one being reported.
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

// Room for the whole file and one byte more, so that reaching its end needs no growth.
std::vector<std::uint8_t> BufferFor(std::uint64_t file_size)
{
    try {
        // Thrown by hand because a vector asked for more than it can hold raises length_error,
        // which the handler below doesn't catch. The test also keeps the cast from cutting the
        // size on a 32-bit build.
        if (file_size >= PTRDIFF_MAX) throw std::bad_alloc();
        return std::vector<std::uint8_t>(static_cast<std::size_t>(file_size) + 1);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

void Grow(std::vector<std::uint8_t>& data)
{
    try {
        // Doubling makes progress because BufferFor never returns an empty vector: its smallest
        // size is 1.
        data.resize(data.size() * 2);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

// A new file in the target's folder that disappears again unless it was moved into place.
class TempFile {
public:
    // `shown` is the name that errors give: the caller's, where `target` is what a link names.
    TempFile(const fs::path& target, const fs::path& shown) : target_(target), shown_(shown) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        std::error_code ignored;
        // name_ is set only between a successful Create and the move, so nothing is deleted before
        // or after that.
        if (!name_.empty()) fs::remove(name_, ignored);
    }

    // Unique names are tried until one can be created; any other failure is final.
    FileHandle Create();
    void Write(FileHandle& file, std::span<const std::uint8_t> bytes);
    void MoveIntoPlace(FileHandle& file);

private:
    fs::path NextName()
    {
        static const char digits[] = "0123456789abcdef";
        std::string name = ".selkora-";
        // Two 32-bit draws make 64 bits, written as 16 hex digits with the lowest first: a value
        // ending in 0x2f starts the random part with f2.
        std::uint64_t bits = (std::uint64_t{random_()} << 32) | random_();
        for (int i = 0; i < 16; ++i, bits >>= 4) name += digits[bits & 15u];
        const fs::path folder = target_.parent_path();
        // The file goes beside the target because a rename can replace it in one step only within
        // one file system. A bare file name has no parent path, so the current folder is named
        // instead.
        return (folder.empty() ? fs::path(".") : folder) / (name + ".tmp");
    }

    fs::path target_;
    fs::path shown_;
    fs::path name_;
    std::random_device random_;
};

#ifdef _WIN32
FileHandle TempFile::Create()
{
    for (;;) {
        const fs::path name = NextName();
        // CREATE_NEW fails on an existing name, so another file is never overwritten; share mode 0
        // keeps other programs out until the handle is closed.
        FileHandle file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) {
            name_ = name;
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowCreateError(shown_, error);
    }
}

void TempFile::Write(FileHandle& file, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), piece, &written, nullptr)) ThrowCreateError(shown_, GetLastError());
        if (written == 0) ThrowCreateError(shown_, ERROR_DISK_FULL);
        bytes = bytes.subspan(written);
    }
    if (!FlushFileBuffers(file.get())) ThrowCreateError(shown_, GetLastError());
}

void TempFile::MoveIntoPlace(FileHandle& file)
{
    // Closed first, since a file opened without sharing can't be renamed while its handle is open.
    if (!file.close()) ThrowCreateError(shown_, GetLastError());
    if (!MoveFileExW(name_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowCreateError(shown_, GetLastError());
    name_.clear();
}
#else
FileHandle TempFile::Create()
{
    struct stat existing {};
    const bool replaces = ::stat(target_.c_str(), &existing) == 0;
    // rename() would replace a file that we may not write to; the target must be writable.
    if (replaces && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) ThrowCreateError(shown_, errno);
    for (;;) {
        const fs::path name = NextName();
        // O_EXCL makes a taken name fail with EEXIST, which leads to another try. The mode 0666 is
        // cut down by the umask and stays so for a file that replaces nothing.
        FileHandle file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.valid()) {
            name_ = name;
            // The replaced file keeps its permissions.
            if (replaces) ::fchmod(file.get(), existing.st_mode & 07777);
            return file;
        }
        if (errno != EEXIST) ThrowCreateError(shown_, errno);
    }
}

void TempFile::Write(FileHandle& file, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), std::min(bytes.size(), largest_transfer));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowCreateError(shown_, errno);
        }
        if (written == 0) ThrowCreateError(shown_, ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    // The content must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(file.get()) != 0) ThrowCreateError(shown_, errno);
}

void TempFile::MoveIntoPlace(FileHandle& file)
{
    // close can still report a delayed write error, so it is checked while the old target is
    // untouched.
    if (!file.close()) ThrowCreateError(shown_, errno);
    if (::rename(name_.c_str(), target_.c_str()) != 0) ThrowCreateError(shown_, errno);
    name_.clear();
}
#endif

}  // namespace

#ifdef _WIN32
std::string DisplayName(const fs::path& path)
{
    const std::wstring& name = path.native();
    return Utf8(name.data(), static_cast<int>(name.size()));
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path)
{
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) ThrowOpenError(path, GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) ThrowOpenError(path, GetLastError());
    std::vector<std::uint8_t> data = BufferFor(static_cast<std::uint64_t>(size.QuadPart));
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) Grow(data);
        const DWORD piece = static_cast<DWORD>(std::min(data.size() - used, largest_transfer));
        DWORD got = 0;
        if (!ReadFile(file.get(), data.data() + used, piece, &got, nullptr)) ThrowOpenError(path, GetLastError());
        if (got == 0) break;
        used += got;
    }
    data.resize(used);
    return data;
}
#else
// The length of the well-formed UTF-8 sequence at `at`, or 0: overlong forms, surrogates and
// values past U+10FFFF are not well-formed.
std::size_t SequenceLength(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // ED A0 80 would encode the surrogate U+D800; for a lead of ED the upper bound falls to 9F, so
    // A0 is refused. Bytes after the second may be anything from 80 to BF.
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned b = byte(at + k);
        if (b < (k == 1 ? low : 0x80u) || b > (k == 1 ? high : 0xBFu)) return 0;
    }
    return length;
}

std::string DisplayName(const fs::path& path)
{
    const std::string_view bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        // One bad byte gives one U+FFFD and a step of one, so reading picks up again at the next
        // byte: C3 28 becomes U+FFFD followed by an opening bracket.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) ThrowOpenError(path, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) ThrowOpenError(path, errno);
    // A pipe or device has no useful length, so reading starts with 65536 bytes and grows. A
    // regular file of 10 bytes gets a buffer of 11: once 10 are read, one byte of room is left for
    // the read that reports the end.
    std::vector<std::uint8_t> data = BufferFor(S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size)
                                                                       : std::uint64_t{65535});
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) Grow(data);
        const ssize_t got = ::read(file.get(), data.data() + used, std::min(data.size() - used, largest_transfer));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowOpenError(path, errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    data.resize(used);
    return data;
}
#endif

void WriteFileSafely(const fs::path& path, std::span<const std::uint8_t> bytes)
{
#ifndef _WIN32
    // Writing through a symbolic link replaces the file it names, not the link.
    std::error_code error;
    // canonical follows the whole chain of links, which also puts the temporary file in the real
    // file's folder. If either call reports an error, the path is used as given.
    const fs::path target = fs::is_symlink(path, error) ? fs::canonical(path, error) : path;
    TempFile temp(error ? path : target, path);
#else
    TempFile temp(path, path);
#endif
    // Declared after temp, so it is destroyed first: the handle is closed before the temporary
    // file is deleted, which Windows requires for a file opened without sharing.
    FileHandle file = temp.Create();
    temp.Write(file, bytes);
    temp.MoveIntoPlace(file);
}
