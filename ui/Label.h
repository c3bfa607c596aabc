// A static text that sizes itself to its text.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

class TLabel : public TWinControl {
public:
    TLabel(const TControlSpec& design, HWND parent);

    void SetCaption(const std::wstring& caption);

    // The size the text needs in the label's font.
    SIZE TextSize() const;

protected:
    void FontApplied() override { AdjustBounds(); }

private:
    void AdjustBounds();
};
