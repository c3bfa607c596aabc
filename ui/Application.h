// The application object: title, hidden application window, main form, message loop, the
// standard error box for errors that escape a handler, and activation events.
#pragma once

#include "ui/Component.h"
#include "ui/WinControl.h"
#include "windows/WinMessage.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TApplicationEvents;

// The error box's text: the message with a full stop appended when its last character sorts
// after ".".
std::wstring MessageWithFullStop(const std::wstring& message);
// The text an error carries, as the user reads it (UTF-8 what() turned into UTF-16).
std::wstring ExceptionMessage(const std::exception_ptr& error);

class TApplication {
public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // Registers the common controls, creates the hidden application window and becomes the
    // reporter of errors that escape the controls' handlers.
    void Initialize();

    std::wstring Title;

    // The hidden window that owns the forms, as the system dialogs' owner.
    HWND Handle() const { return handle_; }

    // The first form made, or set here; closing it ends Run.
    TWinControl* MainForm = nullptr;

    // Runs the message loop until the main form has been closed (until WM_QUIT).
    void Run();

    // Shows the error in the standard box, or hands it to OnException when one is assigned.
    void HandleException(std::exception_ptr error);
    // The standard box: mouse capture cancelled first, then message, title, error icon, OK.
    void ShowException(std::exception_ptr error);
    std::function<void(std::exception_ptr)> OnException;

    // Hooks on the messages of the application window; the id removes the hook.
    int HookMainWindow(TWindowHook hook);
    void UnhookMainWindow(int id);

    // The focus state saved and restored around a modal system dialog: the active form, which
    // gets the focus back on its own active control.
    void SaveFocusState();
    void RestoreFocusState();

    // Help requests; without a handler there is no help system and the answer is false.
    std::function<bool(long context)> OnHelp;
    bool HelpContext(long context);

    // Called by forms on WM_ACTIVATEAPP; fires OnActivate of every events component on the
    // change from inactive to active.
    void ActivateChanged(bool active);

private:
    friend class TApplicationEvents;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void ProcessMessage(MSG& msg);

    HWND handle_ = nullptr;
    HWND saved_active_form_ = nullptr;
    bool active_ = false;
    int next_hook_id_ = 1;
    std::map<int, TWindowHook> hooks_;
    std::vector<TApplicationEvents*> events_;
};

// The program's one application object.
TApplication& Application();

// Events of the application, for a form to handle.
class TApplicationEvents : public TComponent {
public:
    TApplicationEvents();
    ~TApplicationEvents() override;

    TNotifyEvent OnActivate;
};
