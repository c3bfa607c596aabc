// The Unicode file dialog component: runs the system's open-file dialog through its wide
// interface where that works and through the ANSI one elsewhere, and hands the chosen files
// back as wide text. The dialog window is captured by a hook while the system creates it,
// subclassed with a procedure bound to the component, and its messages become the events.
#pragma once

#include "dialogs/DialogHost.h"

#include <windows.h>

#include <commdlg.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Errors.h"
#include "windows/U_UnicodeUtils.h"  // WideToAnsi, AnsiToWide: text through the thread's ANSI code page

class TWideCommonDialog;

using THelpContext = std::int32_t;

using TDialogNotifyEvent = std::function<void(TWideCommonDialog& Sender)>;
using TCloseQueryEvent = std::function<void(TWideCommonDialog& Sender, bool& CanClose)>;
using TWideIncludeItemEvent = std::function<void(const OFNOTIFYEXW& OFN, bool& Include)>;
using TAnsiIncludeItemEvent = std::function<void(const OFNOTIFYEXA& OFN, bool& Include)>;

// A set of enumeration members, member n at bit n.
template <class TEnum, class TBits>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<TEnum> members)
    {
        for (TEnum member : members) Include(member);
    }
    static constexpr TSet FromBits(TBits bits)
    {
        TSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr bool Contains(TEnum member) const { return (bits_ & Bit(member)) != 0; }
    constexpr void Include(TEnum member) { bits_ = static_cast<TBits>(bits_ | Bit(member)); }
    constexpr void Exclude(TEnum member) { bits_ = static_cast<TBits>(bits_ & ~Bit(member)); }
    constexpr TBits Bits() const { return bits_; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr TBits Bit(TEnum member) { return static_cast<TBits>(TBits{1} << static_cast<int>(member)); }
    TBits bits_ = 0;
};

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden,
};
enum TOpenOptionEx { ofExNoPlacesBar };

using TOpenOptions = TSet<TOpenOption, std::uint32_t>;
using TOpenOptionsEx = TSet<TOpenOptionEx, std::uint8_t>;

// The dialog flag of each option, in ordinal order.
struct TOptionFlag {
    const char* Name;
    DWORD Flag;
};
extern const TOptionFlag OptionFlagTable[22];
extern const TOptionFlag OptionExFlagTable[1];

// Stored forms: the published properties as name and value. Identifiers and sets of
// identifiers are kept by name, as a form description writes them.
struct TIdent {
    std::string Name;
    bool operator==(const TIdent&) const = default;
};
using TIdentSet = std::vector<std::string>;
using TPropertyValue = std::variant<bool, std::int32_t, std::wstring, TIdent, TIdentSet>;
struct TStoredProperty {
    std::string Name;
    TPropertyValue Value;
    bool operator==(const TStoredProperty&) const = default;
};
using TStoredProperties = std::vector<TStoredProperty>;

// A stored form that names a property the component lacks, or gives it a value of the wrong kind.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

class TWideCommonDialog {
public:
    TWideCommonDialog();
    virtual ~TWideCommonDialog();
    TWideCommonDialog(const TWideCommonDialog&) = delete;
    TWideCommonDialog& operator=(const TWideCommonDialog&) = delete;

    // Published.
    bool Ctl3D = true;  // stored only; nothing here reads it
    THelpContext HelpContext = 0;
    TDialogNotifyEvent OnClose;
    TDialogNotifyEvent OnShow;

    // Shows the dialog modally; true when the user confirmed it.
    virtual bool RunDialog() = 0;

    // The subclassed dialog window while a dialog is open, 0 otherwise.
    HWND Handle() const { return DialogWindow; }

    // The published properties that differ from their defaults, in their stored order.
    TStoredProperties StoredProperties() const;
    // Reads a stored form. Raises EReadError on a property it does not know.
    void ReadStoredProperties(const TStoredProperties& properties);

protected:
    WNDPROC SavedWndProc = nullptr;
    HWND DialogWindow = 0;
    // A dialog template resource of the program's module, for a descendant that adds controls.
    std::optional<std::wstring> TemplateName;
    bool WideApiUsable;

    virtual void HandleDialogMessage(TMessage& Message);
    virtual bool FilterAppMessage(TMessage& Message);
    // Runs a system dialog function on its record modally: the thread's other windows are
    // disabled meanwhile and the application's state is restored afterwards in every case.
    virtual BOOL CallModal(const std::function<BOOL()>& DialogFunction);

    virtual void NotifyClose();
    virtual void NotifyShow();
    // Fires an event with this component as the sender, when it is assigned.
    void Fire(const TDialogNotifyEvent& Event);

    void PassToDefault(TMessage& Message);
    void GuardedWindowProc(TMessage& Message);

    // Stored forms: append this class's properties; read one, false when it is not ours.
    virtual void WriteProperties(TStoredProperties& properties) const;
    virtual bool ReadProperty(const TStoredProperty& property);

    // The window procedure installed by the hooks; it calls GuardedWindowProc on the dialog
    // object bound to the window.
    static LRESULT CALLBACK BoundWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

private:
    // Subclasses the dialog window that the system is creating.
    void CaptureWindow(HWND Wnd);
    // The dialog being created takes its window over and handles the WM_INITDIALOG itself.
    static void TakeOverDialogWindow(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

    friend UINT_PTR CALLBACK OldStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    friend UINT_PTR CALLBACK NewStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
};

class TWideOpenDialog : public TWideCommonDialog {
public:
    TWideOpenDialog();
    ~TWideOpenDialog() override;

    // Published.
    std::wstring DefaultExt;
    std::wstring Filter;  // descriptions and patterns alternately, separated by "|"
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
    TOpenOptionsEx OptionsEx;
    std::wstring Title;
    TCloseQueryEvent OnCanClose;
    TDialogNotifyEvent OnFolderChange;
    TDialogNotifyEvent OnSelectionChange;
    TDialogNotifyEvent OnTypeChange;
    TWideIncludeItemEvent OnIncludeItemW;
    TAnsiIncludeItemEvent OnIncludeItemA;

    // While a dialog is open, the path that the dialog holds now; otherwise the stored name.
    std::wstring FileName() const;
    void SetFileName(std::wstring Value);
    // While a dialog is open, the filter that the user has chosen; otherwise the stored index.
    std::int32_t FilterIndex() const;
    void SetFilterIndex(std::int32_t Value);
    const std::wstring& InitialDir() const { return initialDir_; }
    // Drops a trailing backslash, except the one of a drive's root.
    void SetInitialDir(std::wstring Value);
    // The full names of the files chosen in the last confirmed run.
    const std::vector<std::wstring>& FileList() const { return fileList_; }

    bool RunDialog() override;

    // Where the standard controls lie in the dialog window, for a descendant that adds its
    // own around them: (0, 0, 0, 0) when no dialog is open.
    virtual RECT StandardControlsRect() const;

protected:
    std::int32_t LiveFilterIndex = 1;

    BOOL RunWide(BOOL(WINAPI* F)(OPENFILENAMEW*));
    BOOL RunAnsi(BOOL(WINAPI* F)(OPENFILENAMEA*));

    void HandleDialogMessage(TMessage& Message) override;
    bool ConfirmClose(OPENFILENAMEW* lpOFN);
    bool ConfirmClose(OPENFILENAMEA* lpOFN);

    virtual bool NotifyIncludeItemW(const OFNOTIFYEXW& OFN, bool Include);
    virtual bool NotifyIncludeItemA(const OFNOTIFYEXA& OFN, bool Include);
    virtual bool NotifyCanClose();
    virtual void NotifySelectionChange();
    virtual void NotifyFolderChange();
    virtual void NotifyTypeChange();

    void WriteProperties(TStoredProperties& properties) const override;
    bool ReadProperty(const TStoredProperty& property) override;

private:
    template <class TRecord>
    BOOL Run(BOOL(WINAPI* F)(TRecord*));
    template <class TChar>
    void CollectFileNames(const TChar* Buffer);
    template <class TRecord>
    bool ConfirmCloseOf(TRecord* lpOFN);
    // Acts on a common dialog notification; true when it has answered it.
    bool HandleNotification(TMessage& Message);

    std::wstring fileName_;
    std::int32_t filterIndex_ = 1;
    std::wstring initialDir_;
    std::vector<std::wstring> fileList_;
};

// Unit state, one per process.
// The dialog whose system dialog is being created, from CallModal to its WM_INITDIALOG.
extern TWideCommonDialog* DialogBeingCreated;
// The message by which a file dialog asks its owner for help ("commdlg_help").
extern const UINT CommonDialogHelpMessage;
// When set, a run with an empty InitialDir shows the current folder first.
extern bool StartInCurrentDir;
// Whether the system has new-style (Explorer) controls: its major version is 4 or more.
extern bool NewStyleControls;
// The wide search with which each dialog object tests the wide interface; tests replace it.
extern HANDLE(WINAPI* WideFindFirstFile)(LPCWSTR, LPWIN32_FIND_DATAW);

// Moves a top-level window to its place on its monitor.
void PlaceDialog(HWND Wnd);
// Where PlaceDialog puts a window of rectangle R on a monitor of rectangle M: centred across,
// its top at a third of the free height (both divisions truncate toward zero).
POINT DialogPosition(const RECT& R, const RECT& M);

// The hooks handed to the system file dialog: one for old-style, one for Explorer-style dialogs.
UINT_PTR CALLBACK OldStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
UINT_PTR CALLBACK NewStyleHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// "a|b" as the system's list "a", NUL, "b", NUL (the string's own NUL ends the list); the ANSI
// form never takes the trail byte of a double-byte character for "|".
std::wstring FilterToPairs(const std::wstring& Filter);
std::string FilterToPairs(const std::string& Filter);

// The full names in a file buffer that the system dialog returned. With MultiSelect, the
// buffer holds the folder and then the names, each ended by Separator (NUL, or a space for an
// old-style dialog). The ANSI form converts the names through the thread's ANSI code page.
std::vector<std::wstring> CollectFileNames(const wchar_t* Buffer, bool MultiSelect, wchar_t Separator);
std::vector<std::wstring> CollectFileNames(const char* Buffer, bool MultiSelect, char Separator);
