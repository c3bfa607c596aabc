// Whole-file reading and safe whole-file writing for the JPEG layer and the tool. File names
// stay as the caller gave them (wide on Windows, bytes elsewhere) down to the system calls.
#pragma once

#include "base/Errors.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// A file could not be opened, read, created or written. what() is the window's message; the
// step, the file and the system's reason are kept apart for other wordings (the tool's).
class EFileError : public Exception {
public:
    enum class Step { open, read, create, write };
    explicit EFileError(const std::string& message) : Exception(message), step_(Step::open), reason_(message) {}
    EFileError(const std::string& message, Step step, std::filesystem::path file, std::string reason)
        : Exception(message), step_(step), file_(std::move(file)), reason_(std::move(reason))
    {
    }
    Step FailedStep() const { return step_; }
    const std::filesystem::path& File() const { return file_; }
    const std::string& Reason() const { return reason_; }

private:
    Step step_;
    std::filesystem::path file_;
    std::string reason_;
};

// Impossible d'ouvrir le fichier "<full path>". <system text>
class EFOpenError : public EFileError {
public:
    using EFileError::EFileError;
};

// Impossible de créer le fichier "<full path>". <system text>
class EFCreateError : public EFileError {
public:
    using EFileError::EFileError;
};

// What tells a file from another, and from itself rewritten: its identity (volume and index)
// and its size.
struct FileStamp {
    std::uint64_t volume = 0, index = 0, size = 0;
    bool operator==(const FileStamp&) const = default;
};

// A regular file open for reading, piece by piece, so that reading costs no more memory than
// the reader keeps. Devices, pipes and sockets are refused: they may never end. On Windows the
// file is opened sharing read access only, so this fails while another program holds it open
// for writing. Raises EFOpenError naming the file.
class FileReader {
public:
    explicit FileReader(const std::filesystem::path& path);
    // The standard input, named "-": a file redirected to it is read as a file, from where it
    // stands; a pipe (or a device) is a stream, read once, piece by piece as it comes, with no
    // end known beforehand. A terminal is refused.
    struct StandardInput {};
    explicit FileReader(StandardInput);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const;      // when opened, from where it stands; 0 for a stream
    bool Empty() const;              // no byte to read at all
    const FileStamp& Stamp() const;  // when opened
    FileStamp StampNow() const;      // of the open file as it is now; not for a stream
    // False for a stream, which Rewind can take back to its start only while no more than its
    // first piece was read.
    bool Rewindable() const;
    // Up to buffer.size() bytes from where the last read ended; 0 at the end of the file.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Rewind();
    // A second reader of the same path, opened anew, for reading the file in another place at
    // the same time; none for the standard input. Raises EFOpenError as the constructor does.
    std::unique_ptr<FileReader> OpenAgain() const;

    struct StreamStart;  // a stream's first piece, read ahead

private:
    std::size_t ReadFromSystem(std::span<std::uint8_t> buffer);
    void RewindFile();
    void BeginStream();

    struct State;  // the system's handle
    std::unique_ptr<State> state_;
    std::filesystem::path path_;
    FileStamp stamp_;
    std::uint64_t start_ = 0;              // where the data begins: where a redirected standard input stood
    std::unique_ptr<StreamStart> stream_;  // none for a file
};

// A file that is written in pieces and put in place only when whole: the bytes go into a new
// file beside `path`, which Commit moves over `path` once every byte is stored; without a
// Commit the new file is removed again. An existing file is thus either replaced whole or left
// as it was, whatever fails; it keeps its permissions, and a link keeps naming it. Where the
// system has files without a name (Linux), the new file gets one only in Commit, so that not
// even a process killed outright leaves it behind. What RefuseUnlessReplaceable refuses is
// refused on opening and again in Commit. Raises EFCreateError naming `path`.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::filesystem::path& path);  // creates the new file
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void Write(std::span<const std::uint8_t> bytes);
    void Commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Removes the new file of every SafeFileWriter that has neither committed nor given up, and
// keeps further ones from being made or committed: for a process about to end on a signal.
void RemoveTemporaryFiles();

// Raises EFCreateError naming `path` when it names what no file may replace: a folder, a pipe,
// a device or a socket, directly or through links. A regular file, or no file yet, passes.
void RefuseUnlessReplaceable(const std::filesystem::path& path);

// The whole file at once, through a SafeFileWriter.
void WriteFileSafely(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The system's own words for an error code: errno on POSIX, GetLastError()'s on Windows.
std::string SystemErrorText(std::int64_t code);

// A path as UTF-8 for messages; bytes that are not UTF-8 show as U+FFFD, and control
// characters as escapes (\n, \t, \r, \x1b), so that a name cannot forge lines of output.
std::string DisplayName(const std::filesystem::path& path);
