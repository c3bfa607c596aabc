/*
 * Passes each request on to the object that Application() returns, or to a form, and keeps no
 * state of its own, so its answers follow the application at the moment of the call.
 */
#include "app/ApplicationDialogHost.h"

#include "ui/Application.h"
#include "ui/Form.h"

HWND TApplicationDialogHost::ApplicationWindow()
{
    return Application().Handle();
}

HWND TApplicationDialogHost::MainFormWindow()
{
    return Application().MainForm ? Application().MainForm->Handle() : nullptr;
}

HWND TApplicationDialogHost::ActiveFormWindow()
{
    // GetActiveWindow sees only windows of the calling thread, so the result is nullptr while
    // another program is in front.
    const TForm* active = TForm::FromHandle(GetActiveWindow());
    return active ? active->Handle() : nullptr;
}

int TApplicationDialogHost::HookMainWindow(TWindowHook hook)
{
    return Application().HookMainWindow(std::move(hook));
}

void TApplicationDialogHost::UnhookMainWindow(int id)
{
    Application().UnhookMainWindow(id);
}

void TApplicationDialogHost::SaveFocusState()
{
    Application().SaveFocusState();
}

void TApplicationDialogHost::RestoreFocusState()
{
    Application().RestoreFocusState();
}

bool TApplicationDialogHost::ShowHelpContext(long context)
{
    return Application().HelpContext(context);
}

void TApplicationDialogHost::ReportException(std::exception_ptr error, void*)
{
    Application().HandleException(std::move(error));
}
