/*
 * Offers file search and version queries by wide name, with a fallback to the ANSI calls.
 * InitUnicodeUtils tries one wide search and records the outcome in UnicodeApiAvailable, which
 * each wrapper reads when called. Until it has run the flag is false, so names go through
 * WideToAnsi and can lose characters outside the code page.
 */
#include "windows/U_UnicodeUtils.h"

#include "base/Sizes.h"
#include "windows/WinHandle.h"

bool UnicodeApiAvailable = false;

namespace {

// The start-up test's working values live as long as the program, as on the systems this
// test was made for.
bool unit_initialised = false;
std::string probe_path;
std::wstring probe_path_wide;
WIN32_FIND_DATAW probe_find_data;

std::wstring ToWide(const std::string& text, UINT code_page)
{
    if (text.empty()) return {};
    // The first call only measures and the second converts. The explicit length means no
    // terminator is counted and embedded nulls are converted too. A failed measurement gives an
    // empty string.
    const int size = MultiByteToWideChar(code_page, 0, text.data(), sizes::to_int(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(code_page, 0, text.data(), sizes::to_int(text.size()), result.data(), size);
    return result;
}

std::string FromWide(const std::wstring& text, UINT code_page)
{
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(code_page, 0, text.data(), sizes::to_int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(code_page, 0, text.data(), sizes::to_int(text.size()), result.data(), size, nullptr,
                            nullptr);
    return result;
}

}  // namespace

std::string WideToAnsi(const std::wstring& text)
{
    return FromWide(text, CP_THREAD_ACP);
}

std::wstring AnsiToWide(const std::string& text)
{
    return ToWide(text, CP_THREAD_ACP);
}

void InitUnicodeUtils()
{
    if (unit_initialised) return;
    unit_initialised = true;

    probe_path.assign(1024, '\0');
    const UINT length = GetWindowsDirectoryA(probe_path.data(), 1024);
    // GetWindowsDirectoryA returns the size it needs when the buffer is too small, so a larger
    // number means that no path was written.
    probe_path.resize(length <= 1024 ? length : 0);
    // Only a root directory already ends in a backslash. "C:\Windows" becomes "C:\Windows\*.*".
    if (probe_path.empty() || probe_path.back() != '\\') probe_path += '\\';
    probe_path += "*.*";
    probe_path_wide = AnsiToWide(probe_path);

    TFindHandle found(FindFirstFileW(probe_path_wide.c_str(), &probe_find_data));
    UnicodeApiAvailable = static_cast<bool>(found);
}

bool WideFileExists(const std::wstring& name)
{
    DWORD attributes = 0;
    if (UnicodeApiAvailable) {
        WIN32_FIND_DATAW data;
        TFindHandle found(FindFirstFileW(name.c_str(), &data));
        if (!found) return false;
        attributes = data.dwFileAttributes;
    } else {
        WIN32_FIND_DATAA data;
        // The converted name is a temporary that lives until the end of this statement, long
        // enough for the call.
        TFindHandle found(FindFirstFileA(WideToAnsi(name).c_str(), &data));
        if (!found) return false;
        attributes = data.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD WideGetFileVersionInfoSize(LPCWSTR name, LPDWORD handle)
{
    // This function and WideGetFileVersionInfo test the same flag, so the size and the data come
    // from the same form of the call.
    if (UnicodeApiAvailable) return GetFileVersionInfoSizeW(name, handle);
    return GetFileVersionInfoSizeA(WideToAnsi(name).c_str(), handle);
}

BOOL WideGetFileVersionInfo(LPCWSTR name, DWORD handle, DWORD length, LPVOID data)
{
    if (UnicodeApiAvailable) return GetFileVersionInfoW(name, handle, length, data);
    return GetFileVersionInfoA(WideToAnsi(name).c_str(), handle, length, data);
}
