// What the file dialog component needs of the application framework around it. The window
// toolkit (ui/) provides it through SetDialogHost at start-up; without one, a plain Win32
// default serves (no main form, exceptions shown in a message box, no help).
#pragma once

#include "windows/WinHandle.h"
#include "windows/WinMessage.h"

#include <windows.h>

#include <exception>
#include <utility>
#include <vector>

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

    // The screen's monitors, as whole rectangles (not work areas): the list in the order in
    // which the system enumerates them, and the monitor nearest to a window. The defaults ask
    // the system; a host overrides them only to present other monitors (tests do).
    virtual std::vector<RECT> MonitorRects();
    virtual RECT MonitorRectOf(HWND window);
};

// The default host, usable as a base: a hidden application window of its own that owns the
// dialogs and runs the hooks, no main form, focus kept as the focused window, no help, and
// exceptions shown in a message box.
class TPlainDialogHost : public TDialogHost {
public:
    TPlainDialogHost() = default;
    TPlainDialogHost(const TPlainDialogHost&) = delete;
    TPlainDialogHost& operator=(const TPlainDialogHost&) = delete;
    ~TPlainDialogHost() override = default;

    HWND ApplicationWindow() override;
    HWND MainFormWindow() override { return 0; }
    HWND ActiveFormWindow() override { return 0; }
    int HookMainWindow(TWindowHook hook) override;
    void UnhookMainWindow(int id) override;
    void SaveFocusState() override;
    void RestoreFocusState() override;
    bool ShowHelpContext(long) override { return false; }
    void ReportException(std::exception_ptr error, void* sender) override;

    // The application window's message handling: the hooks in the order they were added, the
    // first that consumes the message ends it. Returns true when one did.
    bool RunHooks(TMessage& message);

private:
    TOwnedWindow window_;
    HWND focused_ = 0;
    int nextHookId_ = 1;
    std::vector<std::pair<int, TWindowHook>> hooks_;
};

// The host in use; never null.
TDialogHost& DialogHost();
// Installs a host (not owned; it must outlive every dialog); null restores the default.
void SetDialogHost(TDialogHost* host);
