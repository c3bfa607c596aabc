// An image view: owns a bitmap and draws it scaled to fit, proportions kept, anchored at the
// top-left corner, nearest-neighbour; the rest of the view in the window colour. Mouse events
// report positions in the view's pixels; a left-button press captures the mouse until release.
#pragma once

#include "engine/pixels/Bitmap32.h"
#include "ui/ControlTable.h"
#include "ui/WinControl.h"

#include <functional>

// The drawn rectangle of a w x h bitmap in a view of view_width x view_height: the scale
// factors in single precision, the scaled side taken to the nearest integer, half to even.
RECT PlaceBitmap(int view_width, int view_height, std::int32_t w, std::int32_t h);

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TImage32 : public TWinControl {
public:
    TImage32(const TControlSpec& design, HWND parent);

    // The view's own bitmap. After changing it in place, call Changed.
    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }
    // Makes the bitmap a copy of `source` (empty for null) and shows it.
    void Assign(const TBitmap32* source);
    // Redraws from the bitmap as it is now.
    void Changed();

    RECT GetBitmapRect() const { return drawn_; }

    std::function<void(TImage32& Sender, TMouseButton Button, UINT Shift, int X, int Y)> OnMouseDown;
    std::function<void(TImage32& Sender, UINT Shift, int X, int Y)> OnMouseMove;
    std::function<void(TImage32& Sender, TMouseButton Button, UINT Shift, int X, int Y)> OnMouseUp;

protected:
    LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

    void Paint(HDC dc) override;

private:
    void MouseDown(TMouseButton button, WPARAM wparam, LPARAM lparam);
    void MouseUp(TMouseButton button, WPARAM wparam, LPARAM lparam);

    TBitmap32 bitmap_;
    RECT drawn_{0, 0, 0, 0};
    // The bitmap already scaled to the drawn rectangle: painting copies it and nothing more.
    TGdiObject scaled_;
};
