/*
 * Runs the message loop around one hidden window and brings errors from its handlers to a single
 * report. Run fetches each message and ProcessMessage offers it to the keyboard navigation of the
 * forms before dispatching it. WindowProc shows the hidden window's messages to the hooks first,
 * then turns a change of activation into events for the registered listeners. What they throw goes
 * to HandleException, which tries OnException and falls back to a message box. Initialize has to
 * run first, as it creates the window that the hooks depend on.
 */
#include "ui/Application.h"

#include "ui/Form.h"
#include "windows/WideText.h"

#include <commctrl.h>

#include <algorithm>
#include <new>

namespace {

constexpr const wchar_t* kApplicationClass = L"SelkoraApplication";

}  // namespace

std::wstring MessageWithFullStop(const std::wstring& message)
{
    // Compares character codes: letters and digits lie above '.', so "Out of memory" gains a full
    // stop, while a text ending in '.', '!' or ')' stays as it is.
    if (!message.empty() && message.back() > L'.') return message + L'.';
    return message;
}

// The pointer must hold an exception, as rethrowing a null one is undefined. bad_alloc derives
// from std::exception, so its handler has to come first.
std::wstring ExceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return L"Out of memory";
    } catch (const std::exception& e) {
        return Utf8ToWide(e.what());
    } catch (...) {
        return L"Unknown error";
    }
}

TApplication& Application()
{
    static TApplication application;
    return application;
}

TApplication::~TApplication()
{
    // Runs while the members still exist, which matters because destroying the window calls
    // WindowProc once more.
    if (handle_) DestroyWindow(handle_);
}

void TApplication::Initialize()
{
    if (handle_) return;
    SetErrorHandler([this](std::exception_ptr error) { HandleException(std::move(error)); });
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
    // A top-level window that is never shown: owner of the forms and of the system dialogs.
    handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, Title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK TApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    TApplication& app = Application();
    // While CreateWindowExW is still running, handle_ is null, so the first messages of the window
    // pass the hooks by.
    if (hwnd == app.handle_ && !app.hooks_.empty()) {
        TMessage message{msg, wparam, lparam, 0};
        // A hook may remove itself while it runs: walk a copy.
        const auto hooks = app.hooks_;
        for (const auto& [id, hook] : hooks) {
            try {
                // The first hook to return true ends the handling, so later hooks and the
                // activation events do not see that message. Exceptions are caught here because
                // they must not travel through the system code that called this procedure.
                if (hook(message)) return message.Result;
            } catch (...) {
                app.HandleException(std::current_exception());
                return 0;
            }
        }
    }
    if (msg == WM_ACTIVATEAPP) {
        try {
            app.ActivateChanged(wparam != 0);
        } catch (...) {
            app.HandleException(std::current_exception());
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void TApplication::ProcessMessage(MSG& msg)
{
    // Tab and the arrow keys walk the controls of our forms in their tab order.
    const HWND root = TWinControl::KeyboardRoot(msg.hwnd);
    // IsDialogMessageW has already translated and dispatched a message it accepts; going on would
    // deliver it twice.
    if (root && IsDialogMessageW(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// GetMessageW gives 0 for WM_QUIT and -1 for an error, and the loop ends on both.
void TApplication::Run()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) ProcessMessage(msg);
}

void TApplication::HandleException(std::exception_ptr error)
{
    if (OnException) {
        // A reporter that fails must not take the program down with it.
        try {
            OnException(error);
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Reached without a reporter, or when the reporter threw; the box then shows the reporter's
    // own error in place of the first.
    ShowException(error);
}

void TApplication::ShowException(std::exception_ptr error)
{
    // Ends a drag or menu that holds the mouse, which would otherwise keep the clicks meant for
    // the message box.
    if (const HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    const std::wstring text = MessageWithFullStop(ExceptionMessage(error));
    // Null when no window of this thread is active; the main form then owns the box and is
    // disabled while it shows.
    HWND owner = GetActiveWindow();
    if (!owner && MainForm) owner = MainForm->Handle();
    MessageBoxW(owner, text.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

int TApplication::HookMainWindow(TWindowHook hook)
{
    const int id = next_hook_id_++;
    hooks_.emplace(id, std::move(hook));
    return id;
}

void TApplication::UnhookMainWindow(int id)
{
    hooks_.erase(id);
}

void TApplication::SaveFocusState()
{
    // There is room for one window: a second save before the restore replaces the first.
    saved_active_form_ = GetActiveWindow();
}

void TApplication::RestoreFocusState()
{
    // Found again from its window: the form may have gone meanwhile.
    if (TForm* form = TForm::FromHandle(saved_active_form_)) form->FocusActiveControl();
    saved_active_form_ = nullptr;
}

bool TApplication::HelpContext(long context)
{
    return OnHelp ? OnHelp(context) : false;
}

void TApplication::ActivateChanged(bool active)
{
    // Repeated messages with the same state fire nothing, and only gaining activation is
    // announced.
    if (active == active_) return;
    active_ = active;
    if (!active) return;
    // A handler may detach itself or others: fire from a copy, each only if still assigned.
    const auto listeners = events_;
    for (TApplicationEvents* events : listeners) {
        // Looks for the address before using it, since an earlier handler may have destroyed this
        // listener, whose destructor takes it off the list.
        if (std::find(events_.begin(), events_.end(), events) == events_.end()) continue;
        if (!events->OnActivate) continue;
        // Calls a copy, so that a handler may replace or clear its own OnActivate while it runs.
        const TNotifyEvent handler = events->OnActivate;
        handler(*events);
    }
}

TApplicationEvents::TApplicationEvents()
{
    // Listeners fire in the order they were built. Asking for the application here also completes
    // its construction first, so it outlives listeners with static storage.
    Application().events_.push_back(this);
}

TApplicationEvents::~TApplicationEvents()
{
    auto& list = Application().events_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}
