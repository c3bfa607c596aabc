/*
 * Drives modal dialogs from inside their own message loops, with thread timers that need no
 * window. Later stores a step under its timer's id, and RunStep runs it once when the loop
 * dispatches that timer. Guarded blocks in its action until the dialogs close, so steps are queued
 * before it or from within it, and a longer timer cancels whatever is still open.
 */
#include "tests/common/DialogTesting.h"

#include <dlgs.h>

#include <filesystem>
#include <map>

namespace {

std::map<UINT_PTR, std::function<void()>> pendingSteps;

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    const auto found = pendingSteps.find(timer);
    if (found == pendingSteps.end()) return;
    // Moved out and erased before it runs, because the step may itself call Later and change the
    // map.
    const std::function<void()> step = std::move(found->second);
    pendingSteps.erase(found);
    step();
}

bool timedOut = false;

BOOL CALLBACK CancelDialog(HWND window, LPARAM)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (IsWindowVisible(window) && std::wstring(className) == L"#32770") PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// The timer is not killed here, so it fires again every 8 s until Guarded ends and also catches a
// dialog opened after the first round.
void CALLBACK Expire(HWND, UINT, UINT_PTR, DWORD)
{
    timedOut = true;
    EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
}

}  // namespace

void Later(std::function<void()> step, UINT milliseconds)
{
    pendingSteps[SetTimer(nullptr, 0, milliseconds, RunStep)] = std::move(step);
}

bool GuardedRun(TWideOpenDialog& dialog)
{
    bool confirmed = false;
    Guarded([&] { confirmed = dialog.RunDialog(); });
    return confirmed;
}

void Guarded(const std::function<void()>& action)
{
    timedOut = false;
    const UINT_PTR guard = SetTimer(nullptr, 0, 8000, Expire);
    action();
    KillTimer(nullptr, guard);
    // Steps that have not run yet must not fire in the loop of a later dialog.
    for (const auto& [timer, step] : pendingSteps) KillTimer(nullptr, timer);
    pendingSteps.clear();
    EXPECT_FALSE(timedOut) << "the dialog was still open after 8 s and was cancelled";
}

// Acting later, from the dialog's loop, rather than inside the notification that is being
// handled: Wine's Explorer dialog then closes at once instead of after a delay.
void Choose(HWND frame, const std::wstring& name)
{
    Later([=] {
        HWND box = GetDlgItem(frame, edt1);
        if (!box) box = GetDlgItem(frame, cmb13);
        // A failed assertion leaves only this step: OK is not pressed, and the guard has to end
        // the dialog.
        ASSERT_NE(box, nullptr) << "no file name box";
        SetWindowTextW(box, name.c_str());
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame, IDOK)));
    });
}

void Cancel(HWND frame)
{
    Later([=] {
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame, IDCANCEL)));
    });
}

TTestFolder::TTestFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    Path = std::wstring(temp) + L"selkora-dialogs-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(Path);
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.txt", L"café.jpg", L"\u0444\u043e\u0442\u043e.jpg"}) {
        const HANDLE file = CreateFileW((*this / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
    }
}

TTestFolder::~TTestFolder()
{
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}
