// What the portable part of the file layer (FileData.cpp) gives its system parts,
// FileDataPosix.cpp and FileDataWindows.cpp: the messages, the names of new files and the list
// of those not yet in place. Not for use outside files/.
#pragma once

#include "files/FileData.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace file_data {

// Reads and writes in pieces small enough for one system call on every platform.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// EFOpenError and EFCreateError naming the file by its full path, then the reason.
// The step says where it failed, for wordings other than the window's.
[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, const std::string& reason,
                                 EFileError::Step step = EFileError::Step::open);
[[noreturn]] void ThrowCreateError(const std::filesystem::path& path, const std::string& reason,
                                   EFileError::Step step = EFileError::Step::create);

// A new name beside `target`, for the file that a SafeFileWriter fills.
std::filesystem::path TempName(const std::filesystem::path& target);

// The new files of every SafeFileWriter not yet moved into place or removed. Each is recorded
// under the lock as it is created and forgotten under the lock as it goes, so that
// RemoveTemporaryFiles finds every one.
struct TemporaryFiles {
    std::mutex mutex;
    std::set<std::filesystem::path> names;
};
TemporaryFiles& Temporaries();

// Why `path` may not be replaced by a file (RefuseUnlessReplaceable); empty when it may. The
// system's part.
std::string WhyNotReplaceable(const std::filesystem::path& path);

// Removes a new file that is not to be moved into place, and forgets it.
void RemoveTemporary(const std::filesystem::path& temp);

// What a SafeFileWriter leaves when it goes without a Commit: its new file closed, then removed.
template <typename WriterState>
void DiscardTemporary(WriterState& state)
{
    if (state.temp.empty()) return;
    state.file.reset();
    RemoveTemporary(state.temp);
}

}  // namespace file_data

// A stream's first piece, read ahead to know whether there is anything at all, and handed out
// again by the first reads.
struct FileReader::StreamStart {
    std::vector<std::uint8_t> first_piece;
    std::size_t given = 0;          // of the first piece, to reads so far
    bool past_first_piece = false;  // reads went on from the system: there is no way back
};

namespace file_data {

// UTF-8 fit for one line of a message: bytes that are not UTF-8 become U+FFFD, controls escapes.
std::string EscapedText(std::string_view bytes);

}  // namespace file_data
