/*
 * Shows the system's file-open dialog, wide or ANSI, and turns what it returns into full path
 * names, options and a filter index. Run builds the record from the object's properties, and
 * CallModal disables the thread's windows and puts the object in DialogBeingCreated before the
 * system call. The hook takes the object from that slot at WM_INITDIALOG and subclasses the
 * window, so that later messages pass through BoundWndProc to HandleDialogMessage and on to the
 * events. While the window lives, some getters answer from the live dialog; after acceptance they
 * answer from the stored fields. Exceptions are caught at the callbacks and handed to DialogHost,
 * so that they don't unwind through system code.
 */
#include "dialogs/C_WideDialogs.h"

#include "base/ScopeExit.h"
#include "windows/AnsiText.h"
#include "windows/FloatingPointState.h"
#include "windows/WinHandle.h"

#include <dlgs.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

// The dialog whose window is about to appear. The hooks get no object pointer of their own, so
// CallModal leaves it here and TakeOverDialogWindow picks it up and empties the slot.
TWideCommonDialog* DialogBeingCreated = nullptr;
// Registering the same text gives the same number throughout the system, so this equals the
// message that the common dialogs send to their owner for the Help button.
const UINT CommonDialogHelpMessage = RegisterWindowMessageA("commdlg_help");
// When set, a dialog without an initial folder is given "." and so opens in the process's current
// folder.
bool StartInCurrentDir = false;
// GetVersion holds the major version in the low byte of its low word. Below 4 there are no
// Explorer-style dialogs, so Run clears OFN_EXPLORER and uses the old hook.
bool NewStyleControls = LOBYTE(LOWORD(GetVersion())) >= 4;
HANDLE(WINAPI* WideFindFirstFile)(LPCWSTR, LPWIN32_FIND_DATAW) = FindFirstFileW;

// Indexed by TOpenOption: Run casts the position in this table to the option, so the order here
// must match the enumeration.
const TOptionFlag OptionFlagTable[22] = {
    {"ofReadOnly", OFN_READONLY},
    {"ofOverwritePrompt", OFN_OVERWRITEPROMPT},
    {"ofHideReadOnly", OFN_HIDEREADONLY},
    {"ofNoChangeDir", OFN_NOCHANGEDIR},
    {"ofShowHelp", OFN_SHOWHELP},
    {"ofNoValidate", OFN_NOVALIDATE},
    {"ofAllowMultiSelect", OFN_ALLOWMULTISELECT},
    {"ofExtensionDifferent", OFN_EXTENSIONDIFFERENT},
    {"ofPathMustExist", OFN_PATHMUSTEXIST},
    {"ofFileMustExist", OFN_FILEMUSTEXIST},
    {"ofCreatePrompt", OFN_CREATEPROMPT},
    {"ofShareAware", OFN_SHAREAWARE},
    {"ofNoReadOnlyReturn", OFN_NOREADONLYRETURN},
    {"ofNoTestFileCreate", OFN_NOTESTFILECREATE},
    {"ofNoNetworkButton", OFN_NONETWORKBUTTON},
    {"ofNoLongNames", OFN_NOLONGNAMES},
    {"ofOldStyleDialog", OFN_EXPLORER},  // turned over by the run
    {"ofNoDereferenceLinks", OFN_NODEREFERENCELINKS},
    {"ofEnableIncludeNotify", OFN_ENABLEINCLUDENOTIFY},
    {"ofEnableSizing", OFN_ENABLESIZING},
    {"ofDontAddToRecent", OFN_DONTADDTORECENT},
    {"ofForceShowHidden", OFN_FORCESHOWHIDDEN},
};
const TOptionFlag OptionExFlagTable[1] = {{"ofExNoPlacesBar", OFN_EX_NOPLACESBAR}};

namespace {

// Binds a subclassed dialog window to its dialog object.
const wchar_t DialogObjectProperty[] = L"SelkoraWideDialog";

// One name from P on, up to the separator or the text's NUL; P moves past the separator, or
// stays on the NUL when the text ended first.
template <class TChar>
std::basic_string<TChar> NextName(const TChar*& p, TChar separator, const TScanner<TChar>& scan)
{
    // Advancing by scan.Size keeps the second byte of a double-byte ANSI character from being
    // taken for a separator.
    const TChar* end = p;
    while (*end != 0 && *end != separator) end += scan.Size(end);
    std::basic_string<TChar> name(p, end);
    // When the separator is itself NUL, the NUL that stopped the loop counts as one and P moves on
    // to the next name. With a space as separator P stays on the final NUL, and the next call
    // returns an empty name.
    p = *end == separator ? end + 1 : end;
    return name;
}

// True for names that begin with a backslash, such as "\\server\a.jpg", and for a drive path with
// something after its root, such as "C:\a.jpg". NamesIn leaves these without the folder in front.
template <class TChar>
bool IsAbsolute(const std::basic_string<TChar>& name)
{
    return (!name.empty() && name[0] == '\\') || (name.size() > 3 && name[1] == ':' && name[2] == '\\');
}

// Turns "Text|*.txt" into "Text", NUL, "*.txt", NUL. The NUL appended here and the one that
// c_str() adds make the double NUL that ends the system's filter list.
template <class TChar>
std::basic_string<TChar> PairsOf(std::basic_string<TChar> filter)
{
    if (filter.empty()) return filter;
    filter.push_back(0);
    const TScanner<TChar> scan;
    // Stepping by whole characters matters here too: in some ANSI code pages the byte of '|' is
    // also the second byte of a character.
    for (std::size_t i = 0; i < filter.size(); i += scan.Size(&filter[i]))
        if (filter[i] == '|') filter[i] = 0;
    return filter;
}

// Reads the dialog's answer as full paths and returns at least one entry, even if it is empty. In
// a multi-selection "C:\Pics", "a.jpg", "b.jpg" become "C:\Pics\a.jpg" and "C:\Pics\b.jpg". With
// NUL as separator the buffer must end in two NULs, since the second is what ends the list.
template <class TChar>
std::vector<std::wstring> NamesIn(const TChar* buffer, bool multiSelect, TChar separator)
{
    const TScanner<TChar> scan;
    const TChar* p = buffer;
    std::vector<std::wstring> names;
    if (!multiSelect) {
        names.push_back(ToWide(NextName(p, separator, scan)));
        return names;
    }
    std::basic_string<TChar> folder = NextName(p, separator, scan);
    std::basic_string<TChar> name = NextName(p, separator, scan);
    if (name.empty()) {
        // One file chosen: the dialog returned its full path alone.
        names.push_back(ToWide(folder));
        return names;
    }
    // A root folder such as "C:\" already ends in a backslash and must not get a second one.
    if (!EndsWithBackslash(folder, scan)) folder += TChar('\\');
    while (!name.empty()) {
        names.push_back(ToWide(IsAbsolute(name) ? name : folder + name));
        name = NextName(p, separator, scan);
    }
    return names;
}

// Whether the system takes the full dialog record (Windows 2000 and later, Windows ME).
bool FullRecordSystem()
{
    OSVERSIONINFOA version{};
    // GetVersionEx fails unless the size is filled in first; the zeroed record would then match
    // neither test below.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    // Windows 2000 is NT 5.0 and Windows ME is 4.90 on the other platform, so Windows 98 at 4.10
    // gives false.
    return (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5) ||
           (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && version.dwMajorVersion >= 4 &&
            version.dwMinorVersion >= 90);
}

// The character type of a record, taken from its file buffer: wchar_t for OPENFILENAMEW, char for
// OPENFILENAMEA. Run derives its text types from this.
template <class TRecord>
using TRecordChar = std::remove_const_t<std::remove_pointer_t<decltype(TRecord::lpstrFile)>>;

// Tries the wide interface by searching the Windows folder, where a working search finds
// something. The constructor keeps the answer, which then decides between the W and A forms
// everywhere.
bool WideInterfaceWorks()
{
    char directory[1024];
    const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    // For a buffer that is too small the function returns the size it needs, not the size written,
    // so the length is held within the array.
    std::string pattern(directory, std::min<std::size_t>(length, sizeof directory - 1));
    if (!EndsWithBackslash(pattern, TScanner<char>())) pattern += '\\';
    pattern += "*.*";
    WIN32_FIND_DATAW found;
    return static_cast<bool>(TFindHandle(WideFindFirstFile(AnsiToWide(pattern).c_str(), &found)));
}

// Collects windows that are visible and enabled. A window that was disabled beforehand stays off
// the list, so that CallModal doesn't enable it afterwards. TRUE keeps the enumeration going.
BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list)
{
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Makes the dialog modal to the whole thread, not just to its owner. The returned list is what the
// caller must enable again.
std::vector<HWND> DisableThreadWindows()
{
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) EnableWindow(window, FALSE);
    return windows;
}

// Call only from inside a catch block, because it passes on the exception being handled. The
// dialog passed along is null once the slot has been emptied.
void ReportFromCallback()
{
    DialogHost().ReportException(std::current_exception(), DialogBeingCreated);
}

}  // namespace

std::wstring FilterToPairs(const std::wstring& Filter)
{
    return PairsOf(Filter);
}

std::string FilterToPairs(const std::string& Filter)
{
    return PairsOf(Filter);
}

std::vector<std::wstring> CollectFileNames(const wchar_t* Buffer, bool MultiSelect, wchar_t Separator)
{
    return NamesIn(Buffer, MultiSelect, Separator);
}

std::vector<std::wstring> CollectFileNames(const char* Buffer, bool MultiSelect, char Separator)
{
    return NamesIn(Buffer, MultiSelect, Separator);
}

// ---- placement and hooks

POINT DialogPosition(const RECT& R, const RECT& M)
{
    // Half the free width goes to the left and a third of the free height above. A 400 x 300
    // dialog on a 1920 x 1080 monitor at 0,0 leaves 1520 and 780, which gives 760,260. A dialog
    // larger than the monitor gets negative offsets and starts outside it.
    const LONG freeWidth = (M.right - M.left) - (R.right - R.left);
    const LONG freeHeight = (M.bottom - M.top) - (R.bottom - R.top);
    return {M.left + freeWidth / 2, M.top + freeHeight / 3};
}

// Uses the monitor of the active form, or of the main form if none is active. Without a main form
// it takes the first monitor, and with no monitors the window stays where the system put it.
void PlaceDialog(HWND Wnd)
{
    RECT window{};
    GetWindowRect(Wnd, &window);
    TDialogHost& host = DialogHost();
    RECT monitor{};
    if (const HWND mainForm = host.MainFormWindow()) {
        const HWND activeForm = host.ActiveFormWindow();
        monitor = host.MonitorRectOf(activeForm ? activeForm : mainForm);
    } else {
        const std::vector<RECT> monitors = host.MonitorRects();
        if (monitors.empty()) return;
        monitor = monitors.front();
    }
    const POINT position = DialogPosition(window, monitor);
    SetWindowPos(Wnd, 0, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The property has to be in place before the procedure is exchanged, because BoundWndProc finds
// its object through it. SavedWndProc keeps the system's procedure for PassToDefault.
void TWideCommonDialog::CaptureWindow(HWND Wnd)
{
    SetPropW(Wnd, DialogObjectProperty, this);
    DialogWindow = Wnd;
    SavedWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWideCommonDialog::BoundWndProc)));
}

// Here Wnd is the dialog itself, so it can be placed at once, before OnShow fires. Returning 0
// leaves the message to the system's own handling.
UINT_PTR CALLBACK OldStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    try {
        if (Msg == WM_INITDIALOG) {
            PlaceDialog(Wnd);
            TWideCommonDialog::TakeOverDialogWindow(Wnd, Msg, WParam, LParam);
        }
    } catch (...) {
        ReportFromCallback();
    }
    return 0;
}

// Placement waits for CDN_INITDONE, when the system has finished arranging the controls and the
// frame has its size.
UINT_PTR CALLBACK NewStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    try {
        if (Msg == WM_INITDIALOG)
            TWideCommonDialog::TakeOverDialogWindow(Wnd, Msg, WParam, LParam);
        else if (Msg == WM_NOTIFY && LParam && reinterpret_cast<const NMHDR*>(LParam)->code == CDN_INITDONE)
            // Wnd is the child dialog inside the visible frame.
            PlaceDialog(reinterpret_cast<HWND>(GetWindowLongPtrA(Wnd, GWLP_HWNDPARENT)));
    } catch (...) {
        ReportFromCallback();
    }
    return 0;
}

// The window is subclassed in the middle of its WM_INITDIALOG, which the new procedure would
// therefore miss, so the message is sent through BoundWndProc by hand. Emptying the slot
// afterwards keeps later windows from being bound to the same object.
void TWideCommonDialog::TakeOverDialogWindow(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (TWideCommonDialog* dialog = DialogBeingCreated) {
        dialog->CaptureWindow(Wnd);
        CallWindowProcA(&TWideCommonDialog::BoundWndProc, Wnd, Msg, WParam, LParam);
    }
    DialogBeingCreated = nullptr;
}

// ---- TWideCommonDialog

TWideCommonDialog::TWideCommonDialog() : WideApiUsable(WideInterfaceWorks()) {}

TWideCommonDialog::~TWideCommonDialog()
{
    if (DialogBeingCreated == this) DialogBeingCreated = nullptr;
}

// The property is removed only after WM_NCDESTROY has been handled, since that is the window's
// last message and the lookup is needed until then.
LRESULT CALLBACK TWideCommonDialog::BoundWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto* dialog = static_cast<TWideCommonDialog*>(GetPropW(Wnd, DialogObjectProperty));
    if (!dialog) return DefWindowProcA(Wnd, Msg, WParam, LParam);
    TMessage message{Msg, WParam, LParam, 0};
    dialog->GuardedWindowProc(message);
    if (Msg == WM_NCDESTROY) RemovePropW(Wnd, DialogObjectProperty);
    return message.Result;
}

// An exception from a handler ends here, and the caller gets whatever Result held at that moment.
void TWideCommonDialog::GuardedWindowProc(TMessage& Message)
{
    try {
        HandleDialogMessage(Message);
    } catch (...) {
        DialogHost().ReportException(std::current_exception(), this);
    }
}

void TWideCommonDialog::HandleDialogMessage(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_DESTROY:
        // The system cleans up first, then OnClose fires; DialogWindow is still set at that point.
        PassToDefault(Message);
        NotifyClose();
        break;
    case WM_INITDIALOG:
        // Not passed on: this message is the one replayed by TakeOverDialogWindow, and the system
        // is already handling the original.
        NotifyShow();
        Message.Result = 0;
        break;
    case WM_NCDESTROY:
        // Must come before DialogWindow is cleared, because PassToDefault does nothing without a
        // window.
        PassToDefault(Message);
        DialogWindow = 0;
        break;
    default:
        PassToDefault(Message);
        break;
    }
}

void TWideCommonDialog::PassToDefault(TMessage& Message)
{
    if (DialogWindow)
        Message.Result = CallWindowProcA(SavedWndProc, DialogWindow, Message.Msg, Message.WParam, Message.LParam);
}

// Sees the messages of the main window while the dialog is open. A Help message counts as handled
// only when there is a help context to show; otherwise it goes on as usual.
bool TWideCommonDialog::FilterAppMessage(TMessage& Message)
{
    if (Message.Msg != CommonDialogHelpMessage || HelpContext == 0) return false;
    DialogHost().ShowHelpContext(HelpContext);
    return true;
}

// Runs the system call with the thread's other windows disabled. The two scope guards undo
// everything in reverse order, also when the call throws: first the call's own state, then the
// windows, the activation and the focus.
BOOL TWideCommonDialog::CallModal(const std::function<BOOL()>& DialogFunction)
{
    TDialogHost& host = DialogHost();
    const HWND activeWindow = GetActiveWindow();
    const std::vector<HWND> disabledWindows = DisableThreadWindows();
    host.SaveFocusState();
    const TScopeExit restoreApplication([&] {
        // Event handlers may have destroyed windows while the dialog was open, so each handle is
        // checked first. Enabling comes before activation, so that the window can take input when
        // it becomes active.
        for (HWND window : disabledWindows)
            if (IsWindow(window)) EnableWindow(window, TRUE);
        if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
        host.RestoreFocusState();
    });

    const int hook = host.HookMainWindow([this](TMessage& message) { return FilterAppMessage(message); });
    // Code that the dialog loads into the process, such as shell extensions, can change the
    // floating-point control state; this brings the program's own back.
    const TFloatingPointState floatingPoint = TFloatingPointState::Save();
    const TScopeExit restoreCall([&] {
        floatingPoint.Restore();
        host.UnhookMainWindow(hook);
        // A system dialog that failed before its WM_INITDIALOG leaves the slot set.
        if (DialogBeingCreated == this) DialogBeingCreated = nullptr;
    });

    // Set last, with the guards already in place, so that the slot is cleared on each way out.
    DialogBeingCreated = this;
    return DialogFunction();
}

void TWideCommonDialog::Fire(const TDialogNotifyEvent& Event)
{
    if (Event) Event(*this);
}

void TWideCommonDialog::NotifyClose()
{
    Fire(OnClose);
}

void TWideCommonDialog::NotifyShow()
{
    Fire(OnShow);
}

// ---- TWideOpenDialog

TWideOpenDialog::TWideOpenDialog() = default;
TWideOpenDialog::~TWideOpenDialog() = default;

std::wstring TWideOpenDialog::FileName() const
{
    // An old-style dialog has no path to give: its parent is the owner, which would answer nothing.
    if (!DialogWindow || !NewStyleControls || Options.Contains(ofOldStyleDialog)) return fileName_;
    // DialogWindow is the child dialog that the hook was given; the frame around it is what
    // answers CDM messages.
    const HWND frame = GetParent(DialogWindow);
    // The dialog answers in the text form of its own record, whichever SendMessage asks.
    if (WideApiUsable) {
        // Zeroed and one character longer than the size passed, so the text is terminated, and
        // empty if the dialog gives no answer.
        wchar_t path[MAX_PATH + 2] = {};
        SendMessageW(frame, CDM_GETFILEPATH, MAX_PATH + 1, reinterpret_cast<LPARAM>(path));
        return path;
    }
    char path[MAX_PATH + 2] = {};
    SendMessageA(frame, CDM_GETFILEPATH, MAX_PATH + 1, reinterpret_cast<LPARAM>(path));
    return AnsiToWide(path);
}

void TWideOpenDialog::SetFileName(std::wstring Value)
{
    fileName_ = std::move(Value);
}

// While the dialog is open this is the filter last seen in it; afterwards it is the stored one,
// which Run updates only on acceptance.
std::int32_t TWideOpenDialog::FilterIndex() const
{
    return DialogWindow ? LiveFilterIndex : filterIndex_;
}

void TWideOpenDialog::SetFilterIndex(std::int32_t Value)
{
    filterIndex_ = Value;
}

void TWideOpenDialog::SetInitialDir(std::wstring Value)
{
    const std::size_t length = Value.size();
    // Drops one trailing backslash, so "C:\Pics\" becomes "C:\Pics". "C:\" keeps its own, since
    // "C:" would mean the current folder of that drive, and a lone "\" stays as well.
    if (length > 1 && Value[length - 1] == L'\\' && Value[length - 2] != L':') Value.pop_back();
    initialDir_ = std::move(Value);
}

bool TWideOpenDialog::RunDialog()
{
    return WideApiUsable ? RunWide(GetOpenFileNameW) != 0 : RunAnsi(GetOpenFileNameA) != 0;
}

BOOL TWideOpenDialog::RunWide(BOOL(WINAPI* F)(OPENFILENAMEW*))
{
    return Run(F);
}

BOOL TWideOpenDialog::RunAnsi(BOOL(WINAPI* F)(OPENFILENAMEA*))
{
    return Run(F);
}

// One body for both record types. The record holds bare pointers into the local strings and the
// buffer below, so these must live until the system call has returned.
template <class TRecord>
BOOL TWideOpenDialog::Run(BOOL(WINAPI* F)(TRecord*))
{
    using TChar = TRecordChar<TRecord>;
    using TText = std::basic_string<TChar>;
    constexpr bool wide = std::is_same_v<TChar, wchar_t>;

    // A cancelled dialog thus leaves an empty list, not the files of the previous run.
    fileList_.clear();
    TRecord record{};
    const bool fullRecord = FullRecordSystem();
    // Older systems refuse a record of unknown size, so they are told that it ends after
    // lpTemplateName, without the fields added later, FlagsEx among them.
    record.lStructSize = fullRecord ? sizeof record : offsetof(TRecord, lpTemplateName) + sizeof record.lpTemplateName;
    record.hInstance = GetModuleHandleW(nullptr);
    const TText filter = FilterToPairs(TextFor<TChar>(Filter));
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = filterIndex_;
    // The starting point for CDN_TYPECHANGE, which fires the event only when the index differs
    // from this.
    LiveFilterIndex = filterIndex_;

    const std::size_t capacity = !Options.Contains(ofAllowMultiSelect) ? MAX_PATH : wide ? 0x3FFF0 : 0xFFEF;
    // The two extra elements are zero and lie beyond nMaxFile, so even a full buffer ends in the
    // double NUL that NamesIn needs.
    std::vector<TChar> buffer(capacity + 2);
    const TText name = TextFor<TChar>(fileName_);
    std::copy_n(name.begin(), std::min(name.size(), capacity), buffer.begin());
    record.lpstrFile = buffer.data();
    record.nMaxFile = static_cast<DWORD>(capacity);

    const TText initialDir = TextFor<TChar>(initialDir_.empty() && StartInCurrentDir ? L"." : initialDir_);
    record.lpstrInitialDir = initialDir.c_str();
    const TText title = TextFor<TChar>(Title);
    record.lpstrTitle = title.c_str();

    record.Flags = OFN_ENABLEHOOK;
    for (std::size_t option = 0; option < std::size(OptionFlagTable); ++option)
        if (Options.Contains(static_cast<TOpenOption>(option))) record.Flags |= OptionFlagTable[option].Flag;
    record.FlagsEx = 0;
    if (NewStyleControls) {
        // The table maps ofOldStyleDialog to OFN_EXPLORER, so the bit is the wrong way round until
        // now. With the option set it turns from 1 to 0, without it from 0 to 1.
        record.Flags ^= OFN_EXPLORER;
        if (fullRecord && OptionsEx.Contains(ofExNoPlacesBar)) record.FlagsEx |= OFN_EX_NOPLACESBAR;
    } else {
        record.Flags &= ~OFN_EXPLORER;
    }

    std::wstring defaultExt = DefaultExt;
    // Tests the final state of the Explorer bit, so it must stay below the exchange above. Only an
    // old-style dialog borrows the extension of the current file name.
    if (defaultExt.empty() && !(record.Flags & OFN_EXPLORER))
        defaultExt = AnsiToWide(AnsiExtension(WideToAnsi(fileName_)));
    const TText defaultExtText = TextFor<TChar>(defaultExt);
    if (!defaultExt.empty()) record.lpstrDefExt = defaultExtText.c_str();

    // The same condition that leaves OFN_EXPLORER clear, so the hook and the dialog style agree.
    record.lpfnHook = Options.Contains(ofOldStyleDialog) || !NewStyleControls ? OldStyleHook : NewStyleHook;
    TText templateName;
    if (TemplateName) {
        record.Flags |= OFN_ENABLETEMPLATE;
        templateName = TextFor<TChar>(*TemplateName);
        record.lpTemplateName = templateName.c_str();
    }
    record.hwndOwner = DialogHost().ApplicationWindow();

    const BOOL result = CallModal([&] { return F(&record); });
    // The options and the filter index are taken back from the record only on acceptance;
    // cancelling or an error leaves both as they were.
    if (result) {
        CollectFileNames(buffer.data());
        if (record.Flags & OFN_EXTENSIONDIFFERENT)
            Options.Include(ofExtensionDifferent);
        else
            Options.Exclude(ofExtensionDifferent);
        if (record.Flags & OFN_READONLY)
            Options.Include(ofReadOnly);
        else
            Options.Exclude(ofReadOnly);
        filterIndex_ = static_cast<std::int32_t>(record.nFilterIndex);
    }
    return result;
}

template <class TChar>
void TWideOpenDialog::CollectFileNames(const TChar* Buffer)
{
    const bool multiSelect = Options.Contains(ofAllowMultiSelect);
    // An old-style multi-selection lists the names after the folder, separated by spaces.
    const bool spaced = multiSelect && (Options.Contains(ofOldStyleDialog) || !NewStyleControls);
    // The leading :: is needed because the member of the same name hides the free functions.
    fileList_ = ::CollectFileNames(Buffer, multiSelect, spaced ? TChar(' ') : TChar(0));
    // The list has at least one entry whatever the buffer holds, so front() is valid here.
    fileName_ = fileList_.front();
}

// The area in client coordinates of the dialog. It is all zero when no dialog is open or the
// template has no placeholder; an old-style dialog gives its whole client area.
RECT TWideOpenDialog::StandardControlsRect() const
{
    RECT r{};
    if (!DialogWindow) return r;
    if (Options.Contains(ofOldStyleDialog)) {
        GetClientRect(DialogWindow, &r);
        return r;
    }
    // The placeholder that a custom template holds for the standard controls.
    if (const HWND placeholder = GetDlgItem(DialogWindow, stc32)) {
        GetWindowRect(placeholder, &r);
        // A RECT has the layout of two POINTs, so both corners are converted from screen to client
        // coordinates in one call.
        MapWindowPoints(HWND_DESKTOP, DialogWindow, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

// ---- notifications

void TWideOpenDialog::HandleDialogMessage(TMessage& Message)
{
    Message.Result = 0;
    // An Explorer-style dialog fires OnShow at CDN_INITDONE instead.
    if (Message.Msg == WM_INITDIALOG && !Options.Contains(ofOldStyleDialog)) return;
    if (Message.Msg == WM_NOTIFY && Message.LParam && HandleNotification(Message)) return;
    TWideCommonDialog::HandleDialogMessage(Message);
}

// Returns true when the notification has been answered and must not reach the default procedure,
// which could replace the answer. The others fire their event and still go on to the system.
bool TWideOpenDialog::HandleNotification(TMessage& Message)
{
    // A dialog procedure gives its answer to a notification through DWLP_MSGRESULT, so the value
    // is stored there as well as in the message.
    const auto answer = [&](LRESULT result) {
        Message.Result = result;
        SetWindowLongPtrA(DialogWindow, DWLP_MSGRESULT, result);
        return true;
    };
    // Both views point at the same data. The header comes first in either, so the code can be read
    // through one of them, but lpOFN must be read in the text form that the dialog was opened
    // with.
    const auto* notification = reinterpret_cast<const OFNOTIFYW*>(Message.LParam);
    const auto* ansiNotification = reinterpret_cast<const OFNOTIFYA*>(Message.LParam);
    switch (notification->hdr.code) {
    case CDN_INITDONE:
        NotifyShow();
        break;
    case CDN_SELCHANGE:
        NotifySelectionChange();
        break;
    case CDN_FOLDERCHANGE:
        NotifyFolderChange();
        break;
    case CDN_FILEOK:
        // A nonzero answer to CDN_FILEOK keeps the dialog open.
        if (!(WideApiUsable ? ConfirmClose(notification->lpOFN) : ConfirmClose(ansiNotification->lpOFN)))
            return answer(1);
        break;
    case CDN_TYPECHANGE: {
        const auto index = static_cast<std::int32_t>(WideApiUsable ? notification->lpOFN->nFilterIndex
                                                                   : ansiNotification->lpOFN->nFilterIndex);
        // Starting at filter 1, choosing 2 fires the event once; a repeated notification for 2
        // does nothing.
        if (index != LiveFilterIndex) {
            LiveFilterIndex = index;
            NotifyTypeChange();
        }
        break;
    }
    case CDN_INCLUDEITEM: {
        const bool include = WideApiUsable
                                 ? NotifyIncludeItemW(*reinterpret_cast<const OFNOTIFYEXW*>(Message.LParam), true)
                                 : NotifyIncludeItemA(*reinterpret_cast<const OFNOTIFYEXA*>(Message.LParam), true);
        return answer(include ? 1 : 0);
    }
    default:
        break;
    }
    return false;
}

bool TWideOpenDialog::ConfirmClose(OPENFILENAMEW* lpOFN)
{
    return ConfirmCloseOf(lpOFN);
}

bool TWideOpenDialog::ConfirmClose(OPENFILENAMEA* lpOFN)
{
    return ConfirmCloseOf(lpOFN);
}

// Fills the file list from the dialog's buffer so that OnCanClose can look at it, then empties it
// again. If the dialog does close, Run reads the final list afresh.
template <class TRecord>
bool TWideOpenDialog::ConfirmCloseOf(TRecord* lpOFN)
{
    if (!OnCanClose) return true;
    CollectFileNames(lpOFN->lpstrFile);
    const bool canClose = NotifyCanClose();
    fileList_.clear();
    return canClose;
}

// Without a handler the value passed in comes back; HandleNotification passes true, so the item is
// shown.
bool TWideOpenDialog::NotifyIncludeItemW(const OFNOTIFYEXW& OFN, bool Include)
{
    if (OnIncludeItemW) OnIncludeItemW(OFN, Include);
    return Include;
}

bool TWideOpenDialog::NotifyIncludeItemA(const OFNOTIFYEXA& OFN, bool Include)
{
    if (OnIncludeItemA) OnIncludeItemA(OFN, Include);
    return Include;
}

bool TWideOpenDialog::NotifyCanClose()
{
    // A handler that leaves this alone lets the dialog close.
    bool canClose = true;
    if (OnCanClose) OnCanClose(*this, canClose);
    return canClose;
}

// FileName() asks an open Explorer-style dialog directly, so a handler can read the path now
// selected.
void TWideOpenDialog::NotifySelectionChange()
{
    Fire(OnSelectionChange);
}

void TWideOpenDialog::NotifyFolderChange()
{
    Fire(OnFolderChange);
}

// LiveFilterIndex is updated before this call, so FilterIndex() gives the new filter inside the
// handler.
void TWideOpenDialog::NotifyTypeChange()
{
    Fire(OnTypeChange);
}
