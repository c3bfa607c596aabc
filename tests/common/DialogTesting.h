// What the dialog tests share: a host that records what the component asks of the
// application, a dialog with its protected parts open to the tests, and the means to drive
// the real system dialog without ever hanging.
#pragma once

#include "dialogs/C_WideDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TTestHost : public TPlainDialogHost {
public:
    HWND MainForm = 0;
    HWND ActiveForm = 0;
    std::vector<RECT> Monitors;  // empty: the system's own
    std::vector<HWND> MonitorsAskedFor;
    int FocusSaves = 0;
    int FocusRestores = 0;
    int ActiveHooks = 0;
    std::vector<long> HelpShown;
    std::vector<std::string> Reported;
    std::vector<void*> ReportSenders;

    HWND MainFormWindow() override { return MainForm; }
    HWND ActiveFormWindow() override { return ActiveForm; }
    std::vector<RECT> MonitorRects() override { return Monitors.empty() ? TDialogHost::MonitorRects() : Monitors; }
    RECT MonitorRectOf(HWND window) override
    {
        MonitorsAskedFor.push_back(window);
        return Monitors.empty() ? TDialogHost::MonitorRectOf(window) : Monitors.back();
    }
    int HookMainWindow(TWindowHook hook) override
    {
        ++ActiveHooks;
        return TPlainDialogHost::HookMainWindow(std::move(hook));
    }
    void UnhookMainWindow(int id) override
    {
        --ActiveHooks;
        TPlainDialogHost::UnhookMainWindow(id);
    }
    void SaveFocusState() override
    {
        ++FocusSaves;
        TPlainDialogHost::SaveFocusState();
    }
    void RestoreFocusState() override
    {
        ++FocusRestores;
        TPlainDialogHost::RestoreFocusState();
    }
    bool ShowHelpContext(long context) override
    {
        HelpShown.push_back(context);
        return true;
    }
    void ReportException(std::exception_ptr error, void* sender) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Reported.push_back(e.what());
        }
        ReportSenders.push_back(sender);
    }
};

// The dialog with the parts that the tests reach into.
class TTestOpenDialog : public TWideOpenDialog {
public:
    using TWideOpenDialog::CallModal;
    using TWideOpenDialog::FilterAppMessage;
    using TWideOpenDialog::LiveFilterIndex;
    using TWideOpenDialog::RunAnsi;
    using TWideOpenDialog::RunWide;
    using TWideOpenDialog::TemplateName;
    using TWideOpenDialog::WideApiUsable;

    // The visible dialog frame while a dialog is open.
    HWND Frame() const { return Options.Contains(ofOldStyleDialog) ? Handle() : GetParent(Handle()); }
};

// A fresh test host installed for each test.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetDialogHost(&host); }
    void TearDown() override { SetDialogHost(nullptr); }

    TTestHost host;
};

// Runs a step a little later from the message loop of whatever dialog is open.
void Later(std::function<void()> step, UINT milliseconds = 50);

// Runs the dialog under a guard: when the test has not closed it within a few seconds, every
// dialog of the thread is cancelled and the test fails.
bool GuardedRun(TWideOpenDialog& dialog);
// The same guard around any action that opens dialogs (a button of the main window, say).
void Guarded(const std::function<void()>& action);

// Puts a name into the file name box of the open dialog and presses its OK button, or
// presses its Cancel button, a moment later.
void Choose(HWND frame, const std::wstring& name);
void Cancel(HWND frame);

// A folder of test files, made for each test suite and removed after it.
struct TTestFolder {
    TTestFolder();
    ~TTestFolder();
    std::wstring Path;  // no trailing backslash
    std::wstring operator/(const std::wstring& name) const { return Path + L"\\" + name; }
};
