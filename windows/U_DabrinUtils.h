// The executable's registration in the registry and the file version text of a file.
#pragma once

#include "base/Errors.h"

#include <string>

// A registry value could not be written.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The key under HKEY_LOCAL_MACHINE that holds the registration.
inline constexpr const wchar_t* RegistrationKey = L"SOFTWARE\\Quenbrook";

// Stores `value` as the REG_SZ value `name` under HKEY_LOCAL_MACHINE\SOFTWARE\Quenbrook,
// creating the key when missing. A key that cannot be opened or created is passed over in
// silence; a value that cannot be written raises ERegistryException.
void RegisterExePath(const std::wstring& name, const std::wstring& value);

// The file version of a file as "a.b.c.d"; "File not found" for a missing file or a folder,
// "Unable to retrieve file version info" when the file has no usable version resource.
std::wstring GetVersionString(const std::wstring& file_name);
