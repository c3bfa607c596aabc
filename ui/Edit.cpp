/*
 * Creates a system EDIT window, a tab stop when tab_order is not negative, with extra_style added.
 */
#include "ui/Edit.h"

TEdit::TEdit(const TControlSpec& design, HWND parent, DWORD extra_style)
{
    const DWORD tab = design.tab_order >= 0 ? WS_TABSTOP : 0;
    CreateStandardWindow(L"EDIT", WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | tab | ES_AUTOHSCROLL | extra_style,
                         design.caption, BoundsOf(design), parent);
}
