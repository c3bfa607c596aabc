// The file layer on POSIX systems: descriptors, rename() over the target, the system's error texts.
#include "files/FileData.h"

#include "base/UniqueHandle.h"
#include "files/FileDataInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace file_data;

namespace {

std::string SystemText(int code)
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

}  // namespace

struct SafeFileWriter::State {
    fs::path target;  // where the file goes: what a link names
    fs::path shown;   // the caller's name, for errors
    fs::path temp;
    FileHandle file;
};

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
    if (replaces && ::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0)
        ThrowCreateError(s.shown, SystemText(errno));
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
        if (error != EEXIST) ThrowCreateError(s.shown, SystemText(error));
    }
}

SafeFileWriter::~SafeFileWriter()
{
    DiscardTemporary(*state_);
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(state_->file.get(), bytes.data(), std::min(bytes.size(), largest_transfer));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowCreateError(state_->shown, SystemText(errno), EFileError::Step::write);
        }
        if (written == 0) ThrowCreateError(state_->shown, SystemText(ENOSPC), EFileError::Step::write);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void SafeFileWriter::Commit()
{
    State& s = *state_;
    if (::fsync(s.file.get()) != 0 || ::close(s.file.release()) != 0)
        ThrowCreateError(s.shown, SystemText(errno), EFileError::Step::write);
    const std::lock_guard lock(Temporaries().mutex);
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0) ThrowCreateError(s.shown, SystemText(errno));
    Temporaries().names.erase(s.temp);
    s.temp.clear();
}

std::string DisplayName(const fs::path& path)
{
    return EscapedText(path.native());
}

struct FileReader::State {
    FileHandle file;
};

FileStamp FileReader::StampNow() const
{
    struct stat status {};
    if (::fstat(state_->file.get(), &status) != 0) ThrowOpenError(path_, SystemText(errno));
    return StampOf(status);
}

FileReader::FileReader(StandardInput) : state_(std::make_unique<State>()), path_("-")
{
    state_->file = FileHandle(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!state_->file) ThrowOpenError(path_, SystemText(errno));
    struct stat status {};
    if (::fstat(state_->file.get(), &status) != 0) ThrowOpenError(path_, SystemText(errno));
    if (::isatty(state_->file.get())) ThrowOpenError(path_, "It is a terminal, not a file or a pipe");
    if (S_ISDIR(status.st_mode)) ThrowOpenError(path_, SystemText(EISDIR));
    stamp_ = StampOf(status);
    if (S_ISREG(status.st_mode)) {
        const off_t at = ::lseek(state_->file.get(), 0, SEEK_CUR);
        if (at < 0) ThrowOpenError(path_, SystemText(errno));
        start_ = static_cast<std::uint64_t>(at);
    } else {
        BeginStream();
    }
}

FileReader::FileReader(const fs::path& path) : state_(std::make_unique<State>()), path_(path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    state_->file = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!state_->file) ThrowOpenError(path, SystemText(errno));
    struct stat status {};
    if (::fstat(state_->file.get(), &status) != 0) ThrowOpenError(path, SystemText(errno));
    // Only regular files have an end that is known beforehand: a device or a pipe may never end.
    if (S_ISDIR(status.st_mode)) ThrowOpenError(path, SystemText(EISDIR));
    if (!S_ISREG(status.st_mode)) {
        const char* kind = S_ISFIFO(status.st_mode) ? "a pipe" : S_ISSOCK(status.st_mode) ? "a socket" : "a device";
        ThrowOpenError(path, std::string("It is ") + kind + ", not a regular file");
    }
    stamp_ = StampOf(status);
}

FileReader::~FileReader() = default;

std::size_t FileReader::ReadFromSystem(std::span<std::uint8_t> buffer)
{
    for (;;) {
        const ssize_t got = ::read(state_->file.get(), buffer.data(), std::min(buffer.size(), largest_transfer));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) ThrowOpenError(path_, SystemText(errno), EFileError::Step::read);
    }
}

void FileReader::RewindFile()
{
    if (::lseek(state_->file.get(), static_cast<off_t>(start_), SEEK_SET) < 0)
        ThrowOpenError(path_, SystemText(errno), EFileError::Step::read);
}

std::string SystemErrorText(std::int64_t code)
{
    return SystemText(static_cast<int>(code));
}
