// A captioned frame that holds controls: a window of its own that draws the frame and hands
// its children's notifications back to them.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

class TGroupBox : public TWinControl {
public:
    TGroupBox(const TControlSpec& design, HWND parent);

protected:
    LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

    void Paint(HDC dc) override;
};
