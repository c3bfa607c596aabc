/*
 * Keeps a static control as large as its text: a new caption or an applied font leads to
 * AdjustBounds, which takes the size from TextSize and resizes the window where it stands.
 */
#include "ui/Label.h"

#include "ui/DeviceContext.h"

#include <algorithm>

TLabel::TLabel(const TControlSpec& design, HWND parent)
{
    CreateStandardWindow(L"STATIC", 0, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, design.caption, BoundsOf(design),
                         parent);
}

void TLabel::SetCaption(const std::wstring& caption)
{
    SetText(caption);
    AdjustBounds();
}

SIZE TLabel::TextSize() const
{
    const TWindowDC dc(Handle());
    // A window's device context starts with the system font, so measuring without this selection
    // would give the wrong width.
    const TSelectObject font(dc.get(), Font());
    const std::wstring text = Text();
    RECT rect{0, 0, 0, 0};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    // An empty caption measures as width 0 but keeps the height of one line.
    return SIZE{rect.right - rect.left, std::max<LONG>(rect.bottom - rect.top, metrics.tmHeight)};
}

void TLabel::AdjustBounds()
{
    const SIZE size = TextSize();
    SetWindowPos(Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, TRUE);
}
