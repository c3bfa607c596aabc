/*
 * Wraps the common track bar control and brings both sources of change, SetPosition and the scroll
 * notifications reflected by the parent, together in Changed, which calls OnChange if one is set.
 */
#include "ui/TrackBar.h"

#include <commctrl.h>

#include <algorithm>

TTrackBar::TTrackBar(const TControlSpec& design, HWND parent) : min_(design.settings.min), max_(design.settings.max)
{
    const DWORD tab = design.tab_order >= 0 ? WS_TABSTOP : 0;
    CreateStandardWindow(TRACKBAR_CLASSW, 0, WS_CHILD | WS_VISIBLE | tab | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, L"",
                         BoundsOf(design), parent);
    SendMessageW(Handle(), TBM_SETRANGEMIN, FALSE, min_);
    SendMessageW(Handle(), TBM_SETRANGEMAX, FALSE, max_);
    SendMessageW(Handle(), TBM_SETTICFREQ, design.settings.frequency, 0);
    SendMessageW(Handle(), TBM_SETLINESIZE, 0, 1);
    SendMessageW(Handle(), TBM_SETPAGESIZE, 0, 2);
    SendMessageW(Handle(), TBM_SETPOS, TRUE, min_);
}

int TTrackBar::Position() const
{
    return static_cast<int>(SendMessageW(Handle(), TBM_GETPOS, 0, 0));
}

void TTrackBar::SetPosition(int position)
{
    position = std::clamp(position, min_, max_);
    // With a range of 0 to 10, a request for 15 becomes 10, and at 10 already nothing is sent or
    // fired.
    if (position == Position()) return;
    SendMessageW(Handle(), TBM_SETPOS, TRUE, position);
    // TBM_SETPOS sends the parent no scroll message, so the event is raised by hand.
    Changed();
}

bool TTrackBar::Notified(UINT msg, WPARAM, LPARAM, LRESULT&)
{
    if (msg != WM_HSCROLL) return false;
    Changed();
    return true;
}

void TTrackBar::Changed()
{
    if (OnChange) OnChange(*this);
}
