/*
 * An edit box for whole numbers that filters input before the system control sees it. WndProc
 * builds the text that a typed character or a paste would produce, and beeps and drops the input
 * if AcceptableWhileTyping refuses it. That test is looser than ParseInteger, which decides
 * whether finished text is a 32-bit value.
 */
#include "ui/IntegerEdit.h"

#include <cwctype>
#include <limits>

std::optional<std::int32_t> ParseInteger(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    // Empty text, spaces alone or a lone sign hold no number.
    if (i == text.size()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - L'0');
        // The limit is one above the maximum so that -2147483648 passes; 2147483648 without a
        // minus is refused after the loop. Stopping here also keeps the 64-bit magnitude from
        // overflowing on long input.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Accepts steps towards a number, such as empty text or a lone "-", and sets no limit on size. A
// "+" or a space is refused here, though ParseInteger takes both in front.
bool AcceptableWhileTyping(const std::wstring& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'-' && i == 0) continue;
        if (text[i] < L'0' || text[i] > L'9') return false;
    }
    return true;
}

TIntegerEdit::TIntegerEdit(const TControlSpec& design, HWND parent)
    : TEdit(design, parent, ES_RIGHT | (design.settings.read_only ? ES_READONLY : 0))
{
    SetValue(0);
}

std::wstring TIntegerEdit::TextWith(const std::wstring& inserted) const
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::wstring text = Text();
    start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
    end = std::min<DWORD>(std::max(start, end), static_cast<DWORD>(text.size()));
    // The insertion replaces the selection, as the control would do it: "1234" with "23" selected
    // and "9" typed gives "194".
    return text.replace(start, end - start, inserted);
}

LRESULT TIntegerEdit::WndProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_GETDLGCODE:
        // Enter goes to the box, which swallows it, rather than to the dialog manager.
        if (lparam && reinterpret_cast<const MSG*>(lparam)->message == WM_KEYDOWN && wparam == VK_RETURN)
            return DefaultProc(msg, wparam, lparam) | DLGC_WANTALLKEYS;
        break;
    case WM_KEYDOWN:
        if (wparam == VK_RETURN) return 0;
        break;
    case WM_CHAR:
        if (wparam == L'\r' || wparam == L'\n') return 0;
        if (wparam < L' ' || ReadOnly()) break;  // editing keys, copy and paste; read-only says no itself
        if (!AcceptableWhileTyping(TextWith(std::wstring(1, static_cast<wchar_t>(wparam))))) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    case WM_PASTE: {
        if (ReadOnly() || !OpenClipboard(Handle())) break;
        std::wstring pasted;
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                pasted = chars;
                GlobalUnlock(data);
            }
        }
        // Closed before the message is passed on, because the edit control opens the clipboard
        // itself to paste.
        CloseClipboard();
        if (!AcceptableWhileTyping(TextWith(pasted))) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return TEdit::WndProc(msg, wparam, lparam);
}
