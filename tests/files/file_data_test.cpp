// The file layer in both builds: names fit for messages (UTF-8 out, controls escaped, bad text
// replaced), what tells an open file from another, open errors, and files replaced whole or not
// at all, with their permissions and links, never over what is not a regular file, stored
// before they are named and never left behind.
#include "files/FileData.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "files/WriterCalls.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// Checks how names appear in messages, how an open file is told from another, what open errors
// say, and that a failed or abandoned write leaves the old file as it was. Apart from the name
// cases, the tests use real files in a scratch folder, so the errors come from the system itself.
// Where Windows and other systems differ, _WIN32 picks the cases. Error texts are compared in two
// parts, a fixed beginning that names the path and then the system's reason.
TEST(DisplayName, EscapesControlsAndReplacesWhatIsNotText)
{
    // The name as the system holds it, and what a message shows of it.
    const struct {
        // Wide characters on Windows, bytes elsewhere. Each system thus has its own kind of bad
        // text: a lone surrogate on the one, bytes that are not UTF-8 on the other.
        fs::path::string_type name;
        std::string shown;
    } cases[] = {
#ifdef _WIN32
        {L"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {L"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {L"next\x0085line", "next\\xc2\\x85line"},                // a C1 control
        {L"фото \xd83d\xdcf7.jpg", "фото \xF0\x9F\x93\xB7.jpg"},  // outside the basic plane
        {L"half \xd83d.jpg", "half \xEF\xBF\xBD.jpg"},            // a lone surrogate
#else
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"next\xC2\x85line", "next\\xc2\\x85line"},
        {"фото \xF0\x9F\x93\xB7.jpg", "фото \xF0\x9F\x93\xB7.jpg"},
        {"latin1 \xE9t\xE9.jpg", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD.jpg"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayName(fs::path(c.name)), c.shown);
}

class FileReaderTest : public fixtures::ScratchFolder {};

TEST_F(FileReaderTest, TheStampTellsFilesApartAndAFileFromItselfRewritten)
{
    const fs::path photo = Write("photo.jpg", {1, 2, 3});
    // Stays open to the end of the test: Stamp keeps what was found at opening, while StampNow
    // looks at the open file again.
    const FileReader reader(photo);
    EXPECT_EQ(reader.Stamp().size, 3u);
    EXPECT_EQ(reader.StampNow(), reader.Stamp());
    EXPECT_EQ(FileReader(photo).Stamp(), reader.Stamp());
    // Same size and same bytes as the first file, so only the volume and index can tell the two
    // apart.
    const FileStamp other = FileReader(Write("other.jpg", {1, 2, 3})).Stamp();
    EXPECT_NE(std::pair(other.volume, other.index), std::pair(reader.Stamp().volume, reader.Stamp().index));
#ifndef _WIN32  // where a file open for reading cannot be written
    // One byte more than before, so the stamps differ by size even if the clock is too coarse to
    // show the rewrite.
    Write("photo.jpg", {1, 2, 3, 4});
    EXPECT_EQ(reader.StampNow().size, 4u);
    EXPECT_NE(reader.StampNow(), reader.Stamp());
#endif
}

TEST_F(FileReaderTest, OpenErrorsNameTheFullPathAndTheSystemsReason)
{
    fs::create_directory(Path("folder"));
    const fs::path old_current = fs::current_path();
    // Lets the first case use a relative path, whose message must still give the full one. The
    // current folder belongs to the whole process, so it is put back at the end.
    fs::current_path(folder_);
    // Opening a folder for reading succeeds on Linux, which makes EISDIR a case of its own beside
    // the missing file. The error numbers are used only outside Windows.
    const struct {
        fs::path path;
        fs::path full_path;
        int error;
    } cases[] = {{"missing.jpg", Path("missing.jpg"), ENOENT}, {Path("folder"), Path("folder"), EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            FileReader reader(c.path);
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& error) {
            const std::string expected = "Impossible d'ouvrir le fichier \"" + DisplayName(c.full_path) + "\". ";
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, expected.size()), expected);
            // The wording of the reason is the system's, so on Windows the test asks only that
            // there is one.
            EXPECT_GT(message.size(), expected.size());
#ifndef _WIN32
            EXPECT_EQ(message.substr(expected.size()), std::strerror(c.error));
#endif
        }
    }
    fs::current_path(old_current);
}

#ifdef _WIN32
TEST_F(FileReaderTest, AFileThatAnotherProgramWritesCannotBeOpenedButOneItReadsCan)
{
    const fs::path path = Write("busy.jpg", {1, 2, 3});
    for (const DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
        // The other handle shares both reading and writing, so it does not stand in the way
        // itself. The refusal has to come from the reader, which must not share the file with a
        // writer.
        HANDLE other = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        if (access == GENERIC_WRITE)
            EXPECT_THROW(FileReader{path}, EFOpenError);
        else
            EXPECT_NO_THROW(FileReader{path});
        // Closed in each round, or the writing handle would still block the reader in the second.
        CloseHandle(other);
    }
}
#endif

class SafeFileWriterTest : public fixtures::ScratchFolder {
protected:
    const std::vector<std::uint8_t> fresh_ = {'n', 'e', 'w'};

    std::ptrdiff_t FilesLeft() const
    {
        // Counts what lies directly in the scratch folder, subfolders included as one entry each,
        // so a leftover temporary file shows up as one too many.
        return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
    }
};

TEST_F(SafeFileWriterTest, ReplacesAFileWholeOrNotAtAll)
{
    // Accents and Japanese characters in the name make sure that it survives every step of the
    // replacement.
    const fs::path target = Path(u8"fête 日本.jpg");
    const std::vector<std::uint8_t> old_content = {'o', 'l', 'd'}, new_content(5000, 'n');
    Write(target.filename(), old_content);

    fs::create_directory(Path("a folder"));
    // Two ways to fail: the folder to write in does not exist, or the target is itself a folder
    // and cannot be replaced by a file.
    for (const fs::path& bad : {Path("no such folder") / "x.jpg", Path("a folder")}) {
        SCOPED_TRACE(bad.string());
        try {
            WriteFileSafely(bad, new_content);
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& error) {
            const std::string expected = "Impossible de créer le fichier \"" + DisplayName(bad) + "\". ";
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
        }
    }
    EXPECT_TRUE(fs::is_directory(Path("a folder")));

    {
        // Goes out of scope after writing, without a call to complete the file, so the destructor
        // has to drop the new content.
        SafeFileWriter unfinished(target);
        unfinished.Write(new_content);
    }
    EXPECT_EQ(Read(target), old_content);

    WriteFileSafely(target, new_content);
    EXPECT_EQ(Read(target), new_content);
    // Nothing but the target and the folder is left behind.
    EXPECT_EQ(FilesLeft(), 2);
}

#ifndef _WIN32
// A full disk, as the file size limit makes it: the write stops short.
TEST_F(SafeFileWriterTest, AShortWriteIsAnErrorAndTheOldFileStaysWhole)
{
    const std::vector<std::uint8_t> old_content = {'o', 'l', 'd'};
    const fs::path target = Write("photo.jpg", old_content);

    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard one stays, since a process without privileges could
    // not raise it again afterwards.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    // This has to come before the limit takes effect.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        // Of the 5000 bytes only 1000 fit under the limit, so the failure comes after part of the
        // content may already be written.
        WriteFileSafely(target, std::vector<std::uint8_t>(5000, 'n'));
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Impossible de créer le fichier \"" + target.string() + "\". " + std::strerror(EFBIG));
    }
    // The limit holds for the whole process, so it is lifted before any other test writes a file,
    // and before the signal gets its old handler back.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(Read(target), old_content);
    // Only the old photo may remain; the partly written data must be gone as well.
    EXPECT_EQ(FilesLeft(), 1);
}
#endif

// Nothing but a regular file is ever replaced: not a pipe, a device or a folder, nor what a link
// names, whether it was so when the writer opened or became so before it committed.
TEST_F(SafeFileWriterTest, WhatIsNotARegularFileIsNeverReplaced)
{
    fs::create_directory(Path("folder"));
#ifdef _WIN32
    const fs::path refused[] = {Path("folder"), L"NUL"};
#else
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", Path("null.jpg"));
    fs::create_symlink("fifo.png", Path("fifo-link.png"));
    const fs::path refused[] = {Path("folder"), Path("fifo.png"), Path("null.jpg"), Path("fifo-link.png")};
#endif
    const auto kind = [](const fs::path& path) { return fs::status(path).type(); };
    const std::ptrdiff_t made = FilesLeft();
    for (const fs::path& path : refused) {
        SCOPED_TRACE(path.string());
        const fs::file_type before = kind(path);
        EXPECT_THROW(WriteFileSafely(path, fresh_), EFCreateError);
        EXPECT_EQ(kind(path), before);
    }

    const fs::path late = Path("late.png");
#ifdef _WIN32
    const fs::file_type became = fs::file_type::directory;
#else
    const fs::file_type became = fs::file_type::fifo;
#endif
    {
        SafeFileWriter writer(late);
        writer.Write(fresh_);
#ifdef _WIN32
        fs::create_directory(late);
#else
        ASSERT_EQ(mkfifo(late.c_str(), 0600), 0);
#endif
        EXPECT_THROW(writer.Commit(), EFCreateError);
    }
    EXPECT_EQ(kind(late), became);
    EXPECT_EQ(FilesLeft(), made + 1);
}

#ifndef _WIN32
// A replaced file keeps its permissions whatever the umask would give a new one, and a link
// named as the target keeps naming the file, which is replaced.
TEST_F(SafeFileWriterTest, AReplacedFileKeepsItsModeAndALinkIsFollowed)
{
    const mode_t old_mask = umask(022);
    for (const mode_t mode : {0640, 0600, 0751}) {
        SCOPED_TRACE(mode);
        const fs::path target = Write("photo.jpg", {'o', 'l', 'd'});
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        WriteFileSafely(target, fresh_);
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
    umask(old_mask);

    fs::create_directory(Path("elsewhere"));
    const fs::path real = Write("elsewhere/real.jpg", {'o', 'l', 'd'});
    fs::create_symlink("elsewhere/real.jpg", Path("link.jpg"));
    WriteFileSafely(Path("link.jpg"), fresh_);
    EXPECT_TRUE(fs::is_symlink(Path("link.jpg")));
    EXPECT_EQ(Read(real), fresh_);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("elsewhere")), fs::directory_iterator()), 1);
}

namespace {

// The writer's system calls, in order, as a test sees them through the writer's table.
std::vector<std::string> calls_made;
file_data::WriterCalls system_calls;

file_data::WriterCalls RecordingCalls()
{
    return {[](const char* path, int flags, mode_t mode) {
                calls_made.push_back((flags & O_DIRECTORY) && !(flags & O_WRONLY) ? "open folder" : "open");
                return system_calls.open(path, flags, mode);
            },
            [](int file, mode_t mode) {
                calls_made.push_back("fchmod");
                return system_calls.fchmod(file, mode);
            },
            [](int file, const void* bytes, size_t count) {
                calls_made.push_back("write");
                return system_calls.write(file, bytes, count);
            },
            [](int file) {
                calls_made.push_back("fsync");
                return system_calls.fsync(file);
            },
            [](int file) {
                calls_made.push_back("close");
                return system_calls.close(file);
            },
            [](int from_folder, const char* from, int to_folder, const char* to, int flags) {
                calls_made.push_back("linkat");
                return system_calls.linkat(from_folder, from, to_folder, to, flags);
            },
            [](const char* from, const char* to) {
                calls_made.push_back("rename");
                return system_calls.rename(from, to);
            }};
}

}  // namespace

// The data is on the disk before a name leads to it, and the folder's record of the name before
// the writer returns: else a crash could leave an empty or a lost file where the old one was.
TEST_F(SafeFileWriterTest, StoresTheDataBeforeItsNameAndTheNameBeforeItReturns)
{
    system_calls = file_data::WriterSystemCalls();
    file_data::WriterSystemCalls() = RecordingCalls();
    const fs::path old_file = Write("old.jpg", {'o', 'l', 'd'});
    for (const fs::path& target : {Path("new.jpg"), old_file}) {
        SCOPED_TRACE(target.string());
        calls_made.clear();
        WriteFileSafely(target, fresh_);
        const auto at = [&](const char* call) { return std::find(calls_made.begin(), calls_made.end(), call); };
        const auto named = std::find_if(at("write"), calls_made.end(),
                                        [](const std::string& call) { return call == "linkat" || call == "rename"; });
        ASSERT_NE(named, calls_made.end());
        EXPECT_NE(std::find(at("write"), named, "fsync"), named);
        const auto last_name = std::find_if(calls_made.rbegin(), calls_made.rend(), [](const std::string& call) {
            return call == "linkat" || call == "rename";
        });
        const auto folder_opened = std::find(last_name.base(), calls_made.end(), "open folder");
        EXPECT_NE(std::find(folder_opened, calls_made.end(), "fsync"), calls_made.end());
        EXPECT_EQ(Read(target), fresh_);
    }
    file_data::WriterSystemCalls() = system_calls;
}

// Not even a process killed outright, which no handler sees, leaves its unfinished file where
// the system makes files without a name.
TEST_F(SafeFileWriterTest, AWriterKilledOutrightLeavesNothing)
{
#ifdef O_TMPFILE
    const int probe = open(folder_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system makes no file without a name";
    close(probe);
#else
    GTEST_SKIP() << "this system makes no file without a name";
#endif
    const fs::path old_file = Write("old.jpg", {'o', 'l', 'd'});
    for (const fs::path& target : {Path("new.jpg"), old_file}) {
        SCOPED_TRACE(target.string());
        const pid_t child = fork();
        if (child == 0) {
            SafeFileWriter writer(target);
            writer.Write(std::vector<std::uint8_t>(100000, 'n'));
            raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(FilesLeft(), 1);
    }
    EXPECT_EQ(Read(old_file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}
#endif
