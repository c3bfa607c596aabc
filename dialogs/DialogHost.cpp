/*
 * Provides the surroundings a modal system dialog needs when no toolkit has installed its own
 * host. The plain host creates a hidden owner window on first request, and that window's procedure
 * offers its messages to the registered hooks before the default handling. Focus is remembered
 * before a dialog and put back after it, and exceptions end in a message box. Callers reach
 * whichever host is current through one accessor, which falls back to the plain host.
 */
#include "dialogs/DialogHost.h"

#include "windows/WideText.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

TDialogHost* installedHost = nullptr;

// Returns TRUE even when a monitor cannot be queried, since FALSE would end the enumeration. Such
// a monitor is just left out of the list.
BOOL CALLBACK AddMonitorRect(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcMonitor);
    return TRUE;
}

const wchar_t applicationWindowClass[] = L"SelkoraDialogOwner";

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The host pointer given to CreateWindowExW arrives with this message and is kept in the
    // window's user data. Messages sent earlier find a null there and get the default handling.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* host = reinterpret_cast<TPlainDialogHost*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        TMessage message{msg, wParam, lParam, 0};
        if (host->RunHooks(message)) return message.Result;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

std::vector<RECT> TDialogHost::MonitorRects()
{
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitorRect, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

RECT TDialogHost::MonitorRectOf(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A window outside all monitors still gets the nearest one.
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
}

HWND TPlainDialogHost::ApplicationWindow()
{
    if (!window_) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // A window class can be registered only once per module under a name, so a second host
        // finds the first one's class and reuses it.
        if (!GetClassInfoExW(instance, applicationWindowClass, &windowClass)) {
            windowClass.lpfnWndProc = ApplicationWindowProc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = applicationWindowClass;
            RegisterClassExW(&windowClass);
        }
        // Never shown: it only owns the dialogs and receives their requests for help.
        window_ = TOwnedWindow(
            CreateWindowExW(0, applicationWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this));
    }
    return window_.get();
}

// Ids start at 1 and are not reused, so an old id cannot remove a later hook.
int TPlainDialogHost::HookMainWindow(TWindowHook hook)
{
    hooks_.emplace_back(nextHookId_, std::move(hook));
    return nextHookId_++;
}

void TPlainDialogHost::UnhookMainWindow(int id)
{
    std::erase_if(hooks_, [id](const auto& entry) { return entry.first == id; });
}

// Since the pass walks a copy, a hook removed during it can still receive this message, and one
// added during it first sees the next.
bool TPlainDialogHost::RunHooks(TMessage& message)
{
    // A hook may remove itself or others while it runs.
    const auto hooks = hooks_;
    return std::any_of(hooks.begin(), hooks.end(), [&](const auto& entry) { return entry.second(message); });
}

void TPlainDialogHost::SaveFocusState()
{
    focused_ = GetFocus();
}

void TPlainDialogHost::RestoreFocusState()
{
    // The window may have been destroyed while the dialog was open.
    if (focused_ && IsWindow(focused_)) SetFocus(focused_);
}

// Rethrowing is the way to get at the exception's type. Anything not derived from std::exception
// keeps the general text. The pointer must not be null.
void TPlainDialogHost::ReportException(std::exception_ptr error, void*)
{
    std::wstring text = L"Unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = Utf8ToWide(e.what());
    } catch (...) {
    }
    MessageBoxW(GetActiveWindow(), text.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

TDialogHost& DialogHost()
{
    static TPlainDialogHost plainHost;
    return installedHost ? *installedHost : plainHost;
}

void SetDialogHost(TDialogHost* host)
{
    installedHost = host;
}
