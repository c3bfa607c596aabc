/*
 * Writes one registry value for the program and formats a file's version. GetVersionString goes
 * through the Wide wrappers, so InitUnicodeUtils decides which system calls it uses, and its
 * failures come back as texts, not exceptions.
 */
#include "windows/U_DabrinUtils.h"

#include "windows/U_UnicodeUtils.h"
#include "windows/WideText.h"
#include "windows/WinHandle.h"

#include <vector>

void RegisterExePath(const std::wstring& name, const std::wstring& value)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistrationKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return;  // no rights there: registration is a courtesy, not a requirement
    const TRegKey key(opened);
    // REG_SZ data is counted in bytes with its terminator: a value of 2 characters takes 6 bytes.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) !=
        ERROR_SUCCESS)
        throw ERegistryException("Echec à la définition des données pour '" + WideToUtf8(name) + "'");
}

std::wstring GetVersionString(const std::wstring& file_name)
{
    if (!WideFileExists(file_name)) return L"File not found";
    const std::wstring unavailable = L"Unable to retrieve file version info";

    DWORD dummy = 0;
    const DWORD size = WideGetFileVersionInfoSize(file_name.c_str(), &dummy);
    if (size == 0) return unavailable;
    std::vector<BYTE> buffer(size);
    if (!WideGetFileVersionInfo(file_name.c_str(), 0, size, buffer.data())) return unavailable;

    void* pointer = nullptr;
    UINT length = 0;
    // The path "\" selects the fixed, language-independent block. The pointer leads into buffer,
    // which must outlive its use.
    if (!VerQueryValueW(buffer.data(), L"\\", &pointer, &length) || length == 0) return unavailable;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(pointer);
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionLS));
}
