/*
 * Creates a system BUTTON window from its table row and turns the parent's BN_CLICKED notification
 * into OnClick, leaving other notifications unhandled.
 */
#include "ui/Button.h"

TButton::TButton(const TControlSpec& design, HWND parent)
{
    const DWORD tab = design.tab_order >= 0 ? WS_TABSTOP : 0;
    CreateStandardWindow(L"BUTTON", 0, WS_CHILD | WS_VISIBLE | tab | BS_PUSHBUTTON, design.caption, BoundsOf(design),
                         parent);
}

bool TButton::Notified(UINT msg, WPARAM wparam, LPARAM, LRESULT&)
{
    if (msg != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return false;
    if (OnClick) OnClick(*this);
    return true;
}
