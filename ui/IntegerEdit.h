// An edit box that holds a 32-bit integer: typing takes digits and a leading minus sign only,
// Enter is swallowed, and the value is read from the text (0 when it is not an integer).
#pragma once

#include "ui/Edit.h"

#include <cstdint>
#include <optional>
#include <string>

// The integer a text stands for: optional blanks, an optional sign and decimal digits that fit
// in 32 bits; anything else has none.
std::optional<std::int32_t> ParseInteger(const std::wstring& text);

// Whether a text can stand in the box while the user types: a leading minus sign and digits.
bool AcceptableWhileTyping(const std::wstring& text);

class TIntegerEdit : public TEdit {
public:
    TIntegerEdit(const TControlSpec& design, HWND parent);

    std::int32_t Value() const { return ParseInteger(Text()).value_or(0); }
    void SetValue(std::int32_t value) { SetText(std::to_wstring(value)); }

protected:
    LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

private:
    // The text after replacing the selection by `inserted`.
    std::wstring TextWith(const std::wstring& inserted) const;
};
