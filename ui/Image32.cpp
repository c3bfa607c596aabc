/*
 * Keeps a bitmap and a copy of it scaled to the view. Assign and Changed rebuild the copy and the
 * drawn rectangle together, and Paint then only copies pixels and fills the rest, so a bitmap
 * changed in place does not show until Changed is called. Mouse messages go to the assigned
 * handlers with positions in view pixels, not bitmap pixels.
 */
#include "ui/Image32.h"

#include "base/ScopeExit.h"
#include "ui/DeviceContext.h"

#include <windowsx.h>

#include <cmath>
#include <vector>

namespace {

constexpr const wchar_t* kImageClass = L"SelkoraImage32";

long RoundHalfEven(long double value)
{
    const long double floor = std::floor(value);
    const long double fraction = value - floor;
    long double result = floor;
    // An exact half goes up only from an odd floor: 2.5 gives 2, 3.5 gives 4.
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(floor, 2.0L) != 0)) result += 1;
    return static_cast<long>(result);
}

}  // namespace

RECT PlaceBitmap(int view_width, int view_height, std::int32_t w, std::int32_t h)
{
    if (w <= 0 || h <= 0) return RECT{0, 0, 0, 0};
    const float sx = static_cast<float>(static_cast<long double>(view_width) / w);
    const float sy = static_cast<float>(static_cast<long double>(view_height) / h);
    long width = view_width, height = view_height;
    // The smaller scale decides, and that side fills the view. A 400 x 100 bitmap in a 200 x 100
    // view has sx = 0.5 and sy = 1, so it is drawn 200 x 50.
    if (sx >= sy)
        width = RoundHalfEven(static_cast<long double>(w) * sy);
    else
        height = RoundHalfEven(static_cast<long double>(h) * sx);
    // A very thin bitmap can round to a side of 0; Changed then makes no scaled copy.
    return RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

TImage32::TImage32(const TControlSpec& design, HWND parent)
{
    RegisterOwnClass(kImageClass, 0, -1);
    CreateOwnWindow(kImageClass, 0, WS_CHILD | WS_VISIBLE, L"", BoundsOf(design), parent);
}

void TImage32::Assign(const TBitmap32* source)
{
    // Whatever happens to the copy, the view shows what the bitmap now holds.
    const TScopeExit refresh([this] { Changed(); });
    bitmap_.Assign(source);
}

void TImage32::Changed()
{
    RECT client;
    GetClientRect(Handle(), &client);
    drawn_ = PlaceBitmap(client.right, client.bottom, bitmap_.Width(), bitmap_.Height());
    // Dropped before the rebuild, so an empty bitmap or a failed CreateDIBSection leaves no old
    // picture and Paint fills the whole view.
    scaled_.reset();
    const int dw = drawn_.right, dh = drawn_.bottom;
    if (dw > 0 && dh > 0) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = dw;
        info.bmiHeader.biHeight = -dh;  // top row first, as in TBitmap32
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        scaled_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (scaled_) {
            // Nearest neighbour: drawn pixel (x, y) shows bitmap pixel (x * w / dw, y * h / dh),
            // the same mapping as the colour probe's.
            const std::int64_t w = bitmap_.Width(), h = bitmap_.Height();
            // The source column for each drawn x is worked out once and reused for every row: w =
            // 10 and dw = 4 give columns 0, 2, 5, 7. As x stays below dw, the result stays below
            // w; the 64-bit w keeps the product from overflowing.
            std::vector<std::int32_t> column(static_cast<std::size_t>(dw));
            for (int x = 0; x < dw; ++x) column[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(x * w / dw);
            auto* out = static_cast<TColor32*>(bits);
            for (int y = 0; y < dh; ++y) {
                const TColor32* row = bitmap_.ScanLine(static_cast<std::int32_t>(y * h / dh));
                // The output pointer runs on from row to row, since 32-bit DIB rows have no
                // padding.
                for (int x = 0; x < dw; ++x) *out++ = row[column[static_cast<std::size_t>(x)]];
            }
        }
    }
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TImage32::Paint(HDC dc)
{
    RECT client;
    GetClientRect(Handle(), &client);
    const HBRUSH background = GetSysColorBrush(COLOR_WINDOW);
    if (scaled_) {
        const TMemoryDC memory(CreateCompatibleDC(dc));
        // Declared after the memory context, so the bitmap is deselected before that context is
        // deleted.
        const TSelectObject select(memory.get(), scaled_.get());
        BitBlt(dc, 0, 0, drawn_.right, drawn_.bottom, memory.get(), 0, 0, SRCCOPY);
        // The two strips and the picture cover the view without overlap. For a 200 x 50 picture in
        // a 200 x 100 view, the right strip is empty and the lower one runs from 50 to 100.
        const RECT right{drawn_.right, 0, client.right, drawn_.bottom};
        const RECT below{0, drawn_.bottom, client.right, client.bottom};
        FillRect(dc, &right, background);
        FillRect(dc, &below, background);
    } else {
        FillRect(dc, &client, background);
    }
}

void TImage32::MouseDown(TMouseButton button, WPARAM wparam, LPARAM lparam)
{
    // Captured before the handler runs, so that moves and the release are reported even outside
    // the view. Positions can then be negative, which the signed GET_X_LPARAM and GET_Y_LPARAM
    // preserve.
    if (button == TMouseButton::mbLeft) SetCapture(Handle());
    if (OnMouseDown) OnMouseDown(*this, button, static_cast<UINT>(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

void TImage32::MouseUp(TMouseButton button, WPARAM wparam, LPARAM lparam)
{
    // The capture may have gone to another window meanwhile, so it is released only if still held
    // here, and before the handler runs.
    if (button == TMouseButton::mbLeft && GetCapture() == Handle()) ReleaseCapture();
    if (OnMouseUp) OnMouseUp(*this, button, static_cast<UINT>(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

LRESULT TImage32::WndProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // Paint covers every pixel
    case WM_MOUSEMOVE:
        if (OnMouseMove) OnMouseMove(*this, static_cast<UINT>(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(TMouseButton::mbLeft, wparam, lparam);
        return 0;
    case WM_RBUTTONDOWN:
        MouseDown(TMouseButton::mbRight, wparam, lparam);
        return 0;
    case WM_MBUTTONDOWN:
        MouseDown(TMouseButton::mbMiddle, wparam, lparam);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(TMouseButton::mbLeft, wparam, lparam);
        return 0;
    case WM_RBUTTONUP:
        MouseUp(TMouseButton::mbRight, wparam, lparam);
        return 0;
    case WM_MBUTTONUP:
        MouseUp(TMouseButton::mbMiddle, wparam, lparam);
        return 0;
    case WM_CANCELMODE:
        // Ends the capture without calling OnMouseUp, so a handler tracking a drag gets no release
        // event from here.
        if (GetCapture() == Handle()) ReleaseCapture();
        return 0;
    default:
        return TWinControl::WndProc(msg, wparam, lparam);
    }
}
