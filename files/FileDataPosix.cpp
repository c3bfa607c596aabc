// The file layer on POSIX systems: descriptors, files without a name linked into place or
// rename() over the target, the system's error texts.
#include "files/FileData.h"

#include "base/UniqueHandle.h"
#include "files/FileDataInternal.h"
#include "files/WriterCalls.h"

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

fs::path FolderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::string NotRegularText(mode_t mode)
{
    const char* kind = S_ISFIFO(mode) ? "a pipe" : S_ISSOCK(mode) ? "a socket" : "a device";
    return std::string("It is ") + kind + ", not a regular file";
}

// A new file in `folder` that has no name yet, where the system makes such files; else none. It
// is named through /proc in the end, so none is made where /proc is missing.
FileHandle OpenUnnamed(const fs::path& folder)
{
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0) return {};
    return FileHandle(WriterSystemCalls().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
#else
    (void)folder;
    return {};
#endif
}

// Gives the file without a name, open as `file`, the name `name`; false when that name is taken.
bool LinkName(int file, const fs::path& name, const fs::path& shown)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (WriterSystemCalls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) ThrowCreateError(shown, SystemText(errno));
    return false;
}

// A hidden name beside `target` that `make` makes, recorded among the temporaries before it
// exists; `make` tells whether it did (false: the name is taken, another is tried). Under the
// temporaries' lock.
template <typename Make>
fs::path NewTemporary(const fs::path& target, Make make)
{
    for (;;) {
        fs::path temp = TempName(target);
        Temporaries().names.insert(temp);
        try {
            if (make(temp)) return temp;
        } catch (...) {
            Temporaries().names.erase(temp);
            throw;
        }
        Temporaries().names.erase(temp);
    }
}

// The folder's own record of the new name, stored, so that a crash cannot undo the rename.
void SyncFolder(const fs::path& target, const fs::path& shown)
{
    const WriterCalls& calls = WriterSystemCalls();
    const FileHandle folder(calls.open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    // A folder that may be written to but not read cannot be synced; the file is in place all the same.
    if (!folder) return;
    if (calls.fsync(folder.get()) != 0 && errno != EINVAL)
        ThrowCreateError(shown, SystemText(errno), EFileError::Step::write);
}

}  // namespace

namespace file_data {

WriterCalls& WriterSystemCalls()
{
    static WriterCalls calls{[](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
                             ::fchmod,
                             ::write,
                             ::fsync,
                             ::close,
                             ::linkat,
                             ::rename};
    return calls;
}

std::string WhyNotReplaceable(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    return S_ISDIR(status.st_mode) ? SystemText(EISDIR) : NotRegularText(status.st_mode);
}

}  // namespace file_data

struct SafeFileWriter::State {
    fs::path target;  // where the file goes: what a link names
    fs::path shown;   // the caller's name, for errors
    fs::path temp;    // none while the new file has no name
    FileHandle file;
};

SafeFileWriter::SafeFileWriter(const fs::path& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.shown = path;
    RefuseUnlessReplaceable(path);
    // Writing through a symbolic link replaces the file it names, not the link.
    std::error_code error;
    s.target = fs::is_symlink(path, error) ? fs::canonical(path, error) : path;
    if (error) s.target = path;
    struct stat existing {};
    const bool replaces = ::stat(s.target.c_str(), &existing) == 0;
    // rename() would replace a file that we may not write to; the target must be writable.
    if (replaces && ::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0)
        ThrowCreateError(s.shown, SystemText(errno));
    const WriterCalls& calls = WriterSystemCalls();
    // The replaced file keeps its permissions.
    const auto keep_mode = [&] {
        if (replaces) calls.fchmod(s.file.get(), existing.st_mode & 07777);
    };
    // Where no file without a name can be made, a named one is, as the only way left.
    s.file = OpenUnnamed(FolderOf(s.target));
    if (s.file) {
        keep_mode();
        return;
    }
    // Nothing may fail once the named file exists: a constructor that throws has no destructor
    // to remove it.
    const std::lock_guard lock(Temporaries().mutex);
    s.temp = NewTemporary(s.target, [&](const fs::path& name) {
        s.file = FileHandle(calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!s.file && errno != EEXIST) ThrowCreateError(s.shown, SystemText(errno));
        return static_cast<bool>(s.file);
    });
    keep_mode();
}

SafeFileWriter::~SafeFileWriter()
{
    DiscardTemporary(*state_);
}

void SafeFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    const WriterCalls& calls = WriterSystemCalls();
    while (!bytes.empty()) {
        const ssize_t written = calls.write(state_->file.get(), bytes.data(), std::min(bytes.size(), largest_transfer));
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
    const WriterCalls& calls = WriterSystemCalls();
    // The data is stored before any name leads to it.
    if (calls.fsync(s.file.get()) != 0) ThrowCreateError(s.shown, SystemText(errno), EFileError::Step::write);
    {
        const std::lock_guard lock(Temporaries().mutex);
        // A file without a name takes the target's when it is free; else a hidden one first,
        // since only rename() replaces a file in one step.
        const bool unnamed = s.temp.empty();
        const int file = s.file.get();
        const bool placed = unnamed && LinkName(file, s.target, s.shown);
        // The name may have become a pipe or a device since it was checked.
        if (const std::string why = placed ? "" : WhyNotReplaceable(s.target); !why.empty())
            ThrowCreateError(s.shown, why);
        if (unnamed && !placed)
            s.temp = NewTemporary(s.target, [&](const fs::path& name) { return LinkName(file, name, s.shown); });
        if (calls.close(s.file.release()) != 0) ThrowCreateError(s.shown, SystemText(errno), EFileError::Step::write);
        if (!placed) {
            if (calls.rename(s.temp.c_str(), s.target.c_str()) != 0) ThrowCreateError(s.shown, SystemText(errno));
            Temporaries().names.erase(s.temp);
            s.temp.clear();
        }
    }
    SyncFolder(s.target, s.shown);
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
    if (!S_ISREG(status.st_mode)) ThrowOpenError(path, NotRegularText(status.st_mode));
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
