// Text in the ANSI code page of the thread's locale, read one character at a time, and the
// same texts in wide or ANSI form for code written once for both (Windows).
#pragma once

#include "windows/U_UnicodeUtils.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <type_traits>

// The ANSI code page of the current thread's locale.
UINT ThreadAnsiCodePage();

// Steps through text one character at a time: a double-byte character of the ANSI code page
// is one character of two bytes, so its trail byte is never taken for a delimiter.
template <class TChar>
struct TScanner;
template <>
struct TScanner<wchar_t> {
    std::size_t Size(const wchar_t*) const { return 1; }
};
template <>
struct TScanner<char> {
    UINT CodePage = ThreadAnsiCodePage();
    std::size_t Size(const char* p) const
    {
        return p[1] != 0 && IsDBCSLeadByteEx(CodePage, static_cast<BYTE>(*p)) ? 2 : 1;
    }
};

template <class TChar>
bool EndsWithBackslash(const std::basic_string<TChar>& text, const TScanner<TChar>& scan)
{
    std::size_t last = std::basic_string<TChar>::npos;
    for (std::size_t i = 0; i < text.size(); i += scan.Size(&text[i])) last = i;
    return last != std::basic_string<TChar>::npos && text[last] == '\\';
}

// The extension of a name without its dot: what follows the last "." that has no "\" or ":"
// after it.
std::string AnsiExtension(const std::string& name);

// Wide text from either form.
inline const std::wstring& ToWide(const std::wstring& text)
{
    return text;
}
inline std::wstring ToWide(const std::string& text)
{
    return AnsiToWide(text);
}

// Wide text in the form TChar says.
template <class TChar>
std::basic_string<TChar> TextFor(const std::wstring& text)
{
    if constexpr (std::is_same_v<TChar, wchar_t>)
        return text;
    else
        return WideToAnsi(text);
}
