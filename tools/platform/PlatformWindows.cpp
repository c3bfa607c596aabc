#include "tools/platform/Platform.h"

#include "files/FileData.h"
#include "tools/platform/Interruptions.h"
#include "windows/WideText.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// While the tool runs, the console shows its UTF-8 output as text and, where it can, takes
// the escape that erases a line. Both are settings of the console, which the command prompt
// shares: they are put back at the end.
class ConsoleSettings {
public:
    ConsoleSettings()
    {
        code_page_ = GetConsoleOutputCP();
        if (code_page_) SetConsoleOutputCP(CP_UTF8);
        error_ = GetStdHandle(STD_ERROR_HANDLE);
        if (GetConsoleMode(error_, &mode_)) {
            terminal_ = true;
            escapes_ = SetConsoleMode(error_, mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        }
    }
    ~ConsoleSettings()
    {
        if (escapes_) SetConsoleMode(error_, mode_);
        if (code_page_) SetConsoleOutputCP(code_page_);
    }
    ConsoleSettings(const ConsoleSettings&) = delete;
    ConsoleSettings& operator=(const ConsoleSettings&) = delete;

    bool terminal() const { return terminal_; }
    bool escapes() const { return escapes_; }

private:
    UINT code_page_ = 0;
    HANDLE error_ = nullptr;
    DWORD mode_ = 0;
    bool terminal_ = false, escapes_ = false;
};

const ConsoleSettings* console = nullptr;

}  // namespace

namespace platform {

int RunWithWideArguments(int argc, wchar_t** argv, int (*tool)(int argc, char** argv))
{
    const ConsoleSettings settings;
    console = &settings;
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(WideToUtf8(argv[i], LoneSurrogates::Kept));
    std::vector<char*> arguments;
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    const int status = tool(argc, arguments.data());
    console = nullptr;
    return status;
}

}  // namespace platform

namespace {

// Ctrl-C and Ctrl-Break, a closed console, logoff and shutdown: the system runs this on a thread
// of its own. The statuses are those of the signals that the same events send on POSIX.
BOOL WINAPI Interrupted(DWORD event)
{
    RemoveTemporaryFiles();
    const bool keys = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    ExitProcess(keys ? 128 + 2 : event == CTRL_CLOSE_EVENT ? 128 + 1 : 128 + 15);  // SIGINT, SIGHUP, SIGTERM
}

}  // namespace

void HandleInterruptions()
{
    SetConsoleCtrlHandler(Interrupted, TRUE);
}

namespace platform {

std::filesystem::path PathFromArgument(std::string_view argument)
{
    return std::filesystem::path(Utf8ToWide(argument));
}

// Large pages need a privilege that programs seldom hold; the tool does without.
void PreferLargePages(void*, std::size_t) {}

unsigned UsableCores()
{
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return all;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return std::clamp(count, 1u, all);
}

void GiveBackFreedMemory() {}

bool ErrorIsTerminal()
{
    return console && console->terminal();
}

bool OutputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Through the handle, below the C runtime and its text mode.
void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        DWORD written = 0;
        const bool wrote = WriteFile(output, bytes.data(), piece, &written, nullptr) != 0;
        if (!wrote || written == 0) {
            const std::string reason = SystemErrorText(wrote ? ERROR_DISK_FULL : GetLastError());
            throw EFCreateError("cannot write to the standard output: " + reason, EFileError::Step::write, "-", reason);
        }
        bytes = bytes.subspan(written);
    }
}

std::string EraseLine(std::size_t length)
{
    if (console && console->escapes()) return "\r\033[K";
    std::string blank(length + 2, ' ');
    blank.front() = blank.back() = '\r';
    return blank;
}

}  // namespace platform
