// What the file dialog component needs of the application framework around it. The window
// toolkit (ui/) provides it through SetDialogHost at start-up; without one, a plain Win32
// default serves (no main form, exceptions shown in a message box, no help).
#pragma once

#include <windows.h>

#include <exception>
#include <functional>

// The message record handed to message handlers and hooks.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWindowHook = std::function<bool(TMessage&)>;  // true: the message was consumed

class TDialogHost {
public:
    virtual ~TDialogHost() = default;

    virtual HWND ApplicationWindow() = 0;  // owner of the system dialog
    virtual HWND MainFormWindow() = 0;     // 0 when the application has no main form
    virtual HWND ActiveFormWindow() = 0;   // the screen's active form, 0 when none

    // Hooks on the messages of the application's main window; the id removes the hook.
    virtual int HookMainWindow(TWindowHook hook) = 0;
    virtual void UnhookMainWindow(int id) = 0;

    // The framework's focus state, saved and restored around a modal dialog.
    virtual void SaveFocusState() = 0;
    virtual void RestoreFocusState() = 0;

    // Shows a help topic; false when there is no help system.
    virtual bool ShowHelpContext(long context) = 0;

    // Shows an exception that escaped an event handler, as the message loop does.
    virtual void ReportException(std::exception_ptr error, void* sender) = 0;
};

// The host in use; never null.
TDialogHost& DialogHost();
// Installs a host (not owned; it must outlive every dialog); null restores the default.
void SetDialogHost(TDialogHost* host);
