#include "Edit.h"

TEdit::TEdit(const TControlSpec& spec, HWND parent, DWORD extra_style)
{
    const DWORD tab = spec.tab_order >= 0 ? WS_TABSTOP : 0;
    CreateStandardWindow(L"EDIT", WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | tab | ES_AUTOHSCROLL | extra_style,
                         spec.caption, RECT{spec.left, spec.top, spec.left + spec.width, spec.top + spec.height},
                         parent);
}
