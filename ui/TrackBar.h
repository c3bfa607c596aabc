// A horizontal track bar. A position set by the program is clamped to Min..Max and fires
// OnChange only when it differs from the current one; every scroll notification from the
// user's mouse or keys fires OnChange, changed or not.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

class TTrackBar : public TWinControl {
public:
    TTrackBar(const TControlSpec& design, HWND parent);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const;
    void SetPosition(int position);

    TNotifyEvent OnChange;

protected:
    bool Notified(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    void Changed();

    int min_, max_;
};
