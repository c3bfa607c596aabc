// The file dialog's view of our application object: its window, forms, hooks, focus, help
// and error reporting.
#pragma once

#include "dialogs/DialogHost.h"

class TApplicationDialogHost : public TDialogHost {
public:
    HWND ApplicationWindow() override;
    HWND MainFormWindow() override;
    HWND ActiveFormWindow() override;
    int HookMainWindow(TWindowHook hook) override;
    void UnhookMainWindow(int id) override;
    void SaveFocusState() override;
    void RestoreFocusState() override;
    bool ShowHelpContext(long context) override;
    void ReportException(std::exception_ptr error, void* sender) override;
};
