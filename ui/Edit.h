// A single-line edit box.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

// An edit box whose read-only state is read from the window style, not stored.
class TEdit : public TWinControl {
public:
    TEdit(const TControlSpec& design, HWND parent, DWORD extra_style = 0);

    bool ReadOnly() const { return (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_READONLY) != 0; }
};
