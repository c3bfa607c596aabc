// What the tool gets from the system in a different way on POSIX and on Windows: its arguments
// as text, large memory pages, the standard output as bytes and the progress line on a
// terminal. PlatformPosix.cpp and PlatformWindows.cpp also hold the system's part of
// Interruptions.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// The tool's own entry, called by the system's (main, or wmain on Windows) with the arguments
// as bytes: as the system gave them on POSIX; on Windows UTF-8, with WTF-8 for the unpaired
// surrogates that Windows names may hold, so that every name comes back unchanged.
int ToolMain(int argc, char** argv);

namespace platform {

// Windows: runs `tool` on wmain's arguments turned into that UTF-8, with the console set to show
// it while the tool runs (MainWindows.cpp).
int RunWithWideArguments(int argc, wchar_t** argv, int (*tool)(int argc, char** argv));

// An argument that names a file, in the system's own form of names.
std::filesystem::path PathFromArgument(std::string_view argument);

// Asks for large memory pages for the block, where the system has them: a wish only.
void PreferLargePages(void* block, std::size_t bytes);

// The cores this process may run on: fewer than the machine has where it is pinned to some.
unsigned UsableCores();

// Hands the memory freed so far back to the system, where the allocator would keep it for
// the thread that freed it; a wish only.
void GiveBackFreedMemory();

// Whether the error output is a terminal (on Windows a console), where progress is shown.
bool ErrorIsTerminal();
// Whether the standard output is one.
bool OutputIsTerminal();

// Bytes to the standard output as they are (no line end translation on Windows). Raises
// EFCreateError (step write, file "-") with the system's reason.
void WriteStandardOutput(std::span<const std::uint8_t> bytes);

// What takes a progress line of `length` characters off the terminal and puts the cursor back
// at its start.
std::string EraseLine(std::size_t length);

}  // namespace platform
