// A push button.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

// A push button that takes its click notification and passes itself to OnClick, if assigned.
class TButton : public TWinControl {
public:
    TButton(const TControlSpec& design, HWND parent);

    TNotifyEvent OnClick;

protected:
    bool Notified(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};
