/*
 * Looks up the ANSI code page of the thread's locale, or the system's if that fails, and cuts
 * extensions from names.
 */
#include "windows/AnsiText.h"

UINT ThreadAnsiCodePage()
{
    UINT codePage = 0;
    if (!GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)))
        return GetACP();
    return codePage;
}

std::string AnsiExtension(const std::string& name)
{
    const TScanner<char> scan;
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < name.size(); i += scan.Size(&name[i]))
        if (name[i] == '.' || name[i] == '\\' || name[i] == ':') last = i;
    // "a.tar.gz" gives "gz"; in "a.b\c" the backslash comes last, so the result is empty.
    return last != std::string::npos && name[last] == '.' ? name.substr(last + 1) : std::string();
}
