/*
 * Draws an etched frame with its caption set into the top line, and offers messages to the child
 * controls before handling them itself. A caption change repaints the whole box.
 */
#include "ui/GroupBox.h"

#include "ui/DeviceContext.h"

namespace {

constexpr const wchar_t* kGroupBoxClass = L"SelkoraGroupBox";

}  // namespace

TGroupBox::TGroupBox(const TControlSpec& design, HWND parent)
{
    RegisterOwnClass(kGroupBoxClass, CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE);
    CreateOwnWindow(kGroupBoxClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, design.caption,
                    BoundsOf(design), parent);
}

LRESULT TGroupBox::WndProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = 0;
    if (ReflectToChild(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case WM_SETTEXT: {
        // The new text is stored first, so that the repaint reads it through Text().
        const LRESULT done = TWinControl::WndProc(msg, wparam, lparam);
        InvalidateRect(Handle(), nullptr, TRUE);
        return done;
    }
    default:
        return TWinControl::WndProc(msg, wparam, lparam);
    }
}

void TGroupBox::Paint(HDC dc)
{
    RECT client;
    GetClientRect(Handle(), &client);
    const TSelectObject font(dc, Font());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);

    RECT frame = client;
    // Half a text line down, so the line runs through the caption's middle: a height of 16 starts
    // the frame at 8.
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);

    const std::wstring caption = Text();
    if (caption.empty()) return;
    // The caption sits on the frame's top line, with a blank on each side.
    const std::wstring padded = L" " + caption + L" ";
    RECT text{6, 0, 6, 0};
    // Measures only: it extends the rectangle from left = 6 to fit the text.
    DrawTextW(dc, padded.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The opaque background wipes out the frame line behind the caption.
    SetBkMode(dc, OPAQUE);
    DrawTextW(dc, padded.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX);
}
