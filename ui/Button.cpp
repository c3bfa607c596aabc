#include "Button.h"

TButton::TButton(const TControlSpec& spec, HWND parent)
{
    const DWORD tab = spec.tab_order >= 0 ? WS_TABSTOP : 0;
    CreateStandardWindow(L"BUTTON", 0, WS_CHILD | WS_VISIBLE | tab | BS_PUSHBUTTON, spec.caption,
                         RECT{spec.left, spec.top, spec.left + spec.width, spec.top + spec.height}, parent);
}

bool TButton::Notified(UINT msg, WPARAM wparam, LPARAM, LRESULT&)
{
    if (msg != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return false;
    if (OnClick) OnClick(*this);
    return true;
}
