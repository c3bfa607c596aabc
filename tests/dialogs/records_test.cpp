// The records that a run hands to the system dialog function, what it takes back, and the
// modal call around it, with a stand-in for the system function on both paths.
#include "tests/common/DialogTesting.h"

#include <float.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {

using Names = std::vector<std::wstring>;

// Checked for 32-bit builds only, since the records grow with the size of a pointer.
static_assert(sizeof(void*) != 4 || (sizeof(OPENFILENAMEW) == 88 && sizeof(OPENFILENAMEA) == 88));

// What a run put into the record, as wide text whichever path made it.
struct TRecordSeen {
    DWORD StructSize = 0;
    HWND Owner = 0;
    HINSTANCE Instance = 0;
    // In the optional texts nullopt stands for a null pointer and an empty string for a pointer to
    // an empty text, which the tests tell apart.
    std::optional<std::wstring> Filter;  // the list up to its double NUL
    DWORD FilterIndex = 0;
    std::wstring File;
    DWORD MaxFile = 0;
    bool BufferZeroedAfterName = false;
    std::optional<std::wstring> InitialDir;
    std::optional<std::wstring> Title;
    std::optional<std::wstring> DefExt;
    DWORD Flags = 0;
    DWORD FlagsEx = 0;
    LPOFNHOOKPROC Hook = nullptr;
    std::optional<std::wstring> Template;
    bool OtherFieldsZero = false;
};

// Brings both character types to wide text, so that one set of expectations serves the wide and
// the ANSI path.
template <class TChar>
std::optional<std::wstring> WideOf(const TChar* text)
{
    if (!text) return std::nullopt;
    if constexpr (std::is_same_v<TChar, wchar_t>)
        return std::wstring(text);
    else
        return AnsiToWide(text);
}

// The system's list of NUL-ended texts, shown with "|" after each.
template <class TChar>
std::optional<std::wstring> ListOf(const TChar* list)
{
    if (!list) return std::nullopt;
    std::wstring shown;
    // Steps over each text and its NUL until an empty text ends the list: "JPEG", NUL,
    // "*.jpg;*.jpeg", NUL, NUL gives "JPEG|*.jpg;*.jpeg|". A list that is empty from the start
    // gives "".
    for (const TChar* item = list; *item; item += std::char_traits<TChar>::length(item) + 1)
        shown += *WideOf(item) + L'|';
    return shown;
}

// Copies every text instead of keeping pointers, so the expectations can be checked after the run
// has ended and its buffers are gone. The file buffer must not be null, as its text is read
// without a check.
template <class TRecord>
TRecordSeen Seen(const TRecord& r)
{
    TRecordSeen seen;
    seen.StructSize = r.lStructSize;
    seen.Owner = r.hwndOwner;
    seen.Instance = r.hInstance;
    seen.Filter = ListOf(r.lpstrFilter);
    seen.FilterIndex = r.nFilterIndex;
    seen.File = *WideOf(r.lpstrFile);
    seen.MaxFile = r.nMaxFile;
    const size_t used = std::char_traits<std::remove_pointer_t<decltype(r.lpstrFile)>>::length(r.lpstrFile);
    // Looks from the end of the name to two characters past nMaxFile, so the buffer has to be that
    // much longer than the record says: 262 characters for a MaxFile of 260.
    seen.BufferZeroedAfterName =
        std::all_of(r.lpstrFile + used, r.lpstrFile + r.nMaxFile + 2, [](auto c) { return c == 0; });
    seen.InitialDir = WideOf(r.lpstrInitialDir);
    seen.Title = WideOf(r.lpstrTitle);
    seen.DefExt = WideOf(r.lpstrDefExt);
    seen.Flags = r.Flags;
    seen.FlagsEx = r.FlagsEx;
    seen.Hook = r.lpfnHook;
    seen.Template = WideOf(r.lpTemplateName);
    seen.OtherFieldsZero = !r.lpstrCustomFilter && !r.nMaxCustFilter && !r.lpstrFileTitle && !r.nMaxFileTitle &&
                           !r.nFileOffset && !r.nFileExtension && !r.lCustData && !r.pvReserved && !r.dwReserved;
    return seen;
}

// What the stand-in answers: nothing is a cancel; otherwise the buffer, flags and filter
// that the user's choice gives.
struct TChoice {
    std::wstring Buffer;
    DWORD Flags = 0;
    DWORD FilterIndex = 1;
};
std::optional<TChoice> choice;
TRecordSeen seen;
std::function<void()> duringCall;

template <class TRecord>
BOOL WINAPI StandIn(TRecord* record)
{
    // Recorded before anything is answered, because the name buffer, the flags and the filter
    // index are overwritten below.
    seen = Seen(*record);
    if (duringCall) duringCall();
    // A cancel leaves the record exactly as the run filled it.
    if (!choice) return FALSE;
    using TChar = std::remove_pointer_t<decltype(record->lpstrFile)>;
    std::basic_string<TChar> buffer;
    if constexpr (std::is_same_v<TChar, wchar_t>)
        buffer = choice->Buffer;
    else
        buffer = WideToAnsi(choice->Buffer);
    // Copies by length rather than up to a NUL, so that a multiple selection keeps the NULs
    // between its names.
    std::copy(buffer.begin(), buffer.end(), record->lpstrFile);
    record->lpstrFile[buffer.size()] = 0;
    // The system reports these two on every confirmed run.
    record->Flags = (record->Flags & ~(OFN_EXTENSIONDIFFERENT | OFN_READONLY)) | choice->Flags;
    record->nFilterIndex = choice->FilterIndex;
    return TRUE;
}

class RecordTest : public DialogTest, public ::testing::WithParamInterface<bool> {
protected:
    // The globals outlive a test, so each test starts with a cancel as the answer and an empty
    // record.
    void SetUp() override
    {
        DialogTest::SetUp();
        choice.reset();
        duringCall = nullptr;
        seen = {};
    }
    bool Wide() const { return GetParam(); }
    // Calls the chosen path directly, so both are tested whichever one the system would normally
    // get.
    BOOL Run(TTestOpenDialog& dialog)
    {
        return Wide() ? dialog.RunWide(StandIn<OPENFILENAMEW>) : dialog.RunAnsi(StandIn<OPENFILENAMEA>);
    }
    DWORD FullSize() const { return Wide() ? sizeof(OPENFILENAMEW) : sizeof(OPENFILENAMEA); }
};

TEST_P(RecordTest, DefaultsGiveTheExplorerRecord)
{
    TTestOpenDialog dialog;
    dialog.Filter = L"JPEG|*.jpg;*.jpeg";
    EXPECT_FALSE(Run(dialog));

    EXPECT_EQ(seen.StructSize, FullSize());
    EXPECT_EQ(seen.Owner, host.ApplicationWindow());
    EXPECT_NE(seen.Owner, nullptr);
    EXPECT_EQ(seen.Instance, GetModuleHandleW(nullptr));
    EXPECT_EQ(seen.Filter, L"JPEG|*.jpg;*.jpeg|");
    EXPECT_EQ(seen.FilterIndex, 1u);
    EXPECT_EQ(seen.File, L"");
    EXPECT_EQ(seen.MaxFile, 260u);
    EXPECT_TRUE(seen.BufferZeroedAfterName);
    // The folder and title that were not set arrive as empty texts, while the default extension
    // and the template below arrive as null pointers.
    EXPECT_EQ(seen.InitialDir, L"");
    EXPECT_EQ(seen.Title, L"");
    EXPECT_EQ(seen.DefExt, std::nullopt);
    EXPECT_EQ(seen.Flags, 0x880024u);
    EXPECT_EQ(seen.FlagsEx, 0u);
    EXPECT_EQ(seen.Hook, &NewStyleHook);
    EXPECT_EQ(seen.Template, std::nullopt);
    EXPECT_TRUE(seen.OtherFieldsZero);

    dialog.Filter.clear();
    Run(dialog);
    EXPECT_EQ(seen.Filter, L"") << "an empty filter is an empty text, not a null pointer";
}

TEST_P(RecordTest, OptionsBecomeFlagsHookAndDefaultExtension)
{
    // One row per setup: what is changed on a fresh dialog, and the flags, hook and default
    // extension that must come out of it.
    struct Case {
        const char* what;
        std::function<void(TTestOpenDialog&)> set;
        bool newStyleControls;
        DWORD flags;
        DWORD flagsEx;
        LPOFNHOOKPROC hook;
        std::optional<std::wstring> defExt;
    };
    const Case cases[] = {
        {"old style, extension from the name",
         [](TTestOpenDialog& d) {
             // The old style lacks the 0x80000 bit of the Explorer style, 0x800024 against
             // 0x880024, and takes the default extension from the file name, without its dot.
             d.Options.Include(ofOldStyleDialog);
             d.SetFileName(L"C:\\a\\b.jpeg");
         },
         true, 0x800024, 0, &OldStyleHook, L"jpeg"},
        {"old style, a dot before the last backslash is no extension",
         [](TTestOpenDialog& d) {
             d.Options.Include(ofOldStyleDialog);
             d.SetFileName(L"C:\\my.photos\\result");
         },
         true, 0x800024, 0, &OldStyleHook, std::nullopt},
        {"Explorer style takes no extension from the name", [](TTestOpenDialog& d) { d.SetFileName(L"C:\\a\\b.jpeg"); },
         true, 0x880024, 0, &NewStyleHook, std::nullopt},
        {"DefaultExt wins", [](TTestOpenDialog& d) { d.DefaultExt = L"png"; }, true, 0x880024, 0, &NewStyleHook,
         L"png"},
        {"no places bar", [](TTestOpenDialog& d) { d.OptionsEx.Include(ofExNoPlacesBar); }, true, 0x880024, 1,
         &NewStyleHook, std::nullopt},
        {"every option",
         [](TTestOpenDialog& d) {
             // Relies on the options being numbered without gaps. The old-style option is among
             // them, so the expected value has the 0x80000 bit taken out: 0x12DFFF3F becomes
             // 0x12D7FF3F.
             for (int o = ofReadOnly; o <= ofForceShowHidden; ++o) d.Options.Include(static_cast<TOpenOption>(o));
         },
         true, 0x12DFFF3F ^ 0x80000, 0, &OldStyleHook, std::nullopt},
        {"without new-style controls",
         [](TTestOpenDialog& d) {
             // The places bar option has no effect here: FlagsEx stays 0, where the same option
             // gives 1 with new-style controls.
             d.OptionsEx.Include(ofExNoPlacesBar);
             d.SetFileName(L"C:\\a\\b.jpeg");
         },
         false, 0x800024, 0, &OldStyleHook, L"jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestOpenDialog dialog;
        c.set(dialog);
        NewStyleControls = c.newStyleControls;
        Run(dialog);
        // Put back before the expectations, which need only the recorded copy, so the global does
        // not leak into the next case.
        NewStyleControls = true;
        EXPECT_EQ(seen.Flags, c.flags);
        EXPECT_EQ(seen.FlagsEx, c.flagsEx);
        EXPECT_EQ(seen.Hook, c.hook);
        EXPECT_EQ(seen.DefExt, c.defExt);
    }
}

TEST_P(RecordTest, TextsAndBufferFollowTheProperties)
{
    TTestOpenDialog dialog;
    dialog.Title = L"Pick one";
    dialog.SetInitialDir(L"C:\\Pictures\\");
    // Longer than the 260 characters of a single selection's buffer, so this run cuts the name to
    // 260. The multiple selection below has a larger buffer and hands over all 300.
    dialog.SetFileName(std::wstring(300, L'x'));
    dialog.SetFilterIndex(3);
    dialog.TemplateName = L"EXTRA";
    Run(dialog);
    EXPECT_EQ(seen.Title, L"Pick one");
    EXPECT_EQ(seen.InitialDir, L"C:\\Pictures");
    EXPECT_EQ(seen.File, std::wstring(260, L'x'));
    EXPECT_EQ(seen.FilterIndex, 3u);
    EXPECT_EQ(seen.Template, L"EXTRA");
    EXPECT_EQ(seen.Flags, 0x880024u | OFN_ENABLETEMPLATE);

    dialog.Options.Include(ofAllowMultiSelect);
    dialog.SetInitialDir(L"");
    // Matters here because the initial folder is empty: the run then passes "." instead of the
    // empty text that the defaults give.
    StartInCurrentDir = true;
    Run(dialog);
    StartInCurrentDir = false;
    // The ANSI path gets a smaller buffer: 65519 characters against 262128.
    EXPECT_EQ(seen.MaxFile, Wide() ? 0x3FFF0u : 0xFFEFu);
    EXPECT_EQ(seen.File, std::wstring(300, L'x'));
    EXPECT_TRUE(seen.BufferZeroedAfterName);
    EXPECT_EQ(seen.InitialDir, L".");
}

TEST_P(RecordTest, AConfirmedRunTakesBackNamesFlagsAndFilterAndACancelKeepsThem)
{
    TTestOpenDialog dialog;
    dialog.Options.Include(ofAllowMultiSelect);
    choice = TChoice{std::wstring(L"C:\\Pics\0a.jpg\0b.jpg\0", 20), OFN_EXTENSIONDIFFERENT | OFN_READONLY, 3};
    EXPECT_TRUE(Run(dialog));
    // The first text is the folder, which is joined to each name after it; the first full path
    // also becomes the file name.
    EXPECT_EQ(dialog.FileList(), (std::vector<std::wstring>{L"C:\\Pics\\a.jpg", L"C:\\Pics\\b.jpg"}));
    EXPECT_EQ(dialog.FileName(), L"C:\\Pics\\a.jpg");
    EXPECT_EQ(dialog.FilterIndex(), 3);
    EXPECT_TRUE(dialog.Options.Contains(ofExtensionDifferent));
    EXPECT_TRUE(dialog.Options.Contains(ofReadOnly));

    // The next run starts from all that; cancelled, it leaves it as it was and no list.
    choice.reset();
    EXPECT_FALSE(Run(dialog));
    EXPECT_EQ(seen.Flags & (OFN_EXTENSIONDIFFERENT | OFN_READONLY), DWORD(OFN_EXTENSIONDIFFERENT | OFN_READONLY));
    EXPECT_EQ(seen.FilterIndex, 3u);
    EXPECT_EQ(seen.File, L"C:\\Pics\\a.jpg");
    // The list belongs to one run, so a cancel empties it, while the file name, filter index and
    // options stay.
    EXPECT_TRUE(dialog.FileList().empty());
    EXPECT_EQ(dialog.FileName(), L"C:\\Pics\\a.jpg");
    EXPECT_EQ(dialog.FilterIndex(), 3);

    // A confirmed run whose flags no longer say so takes the options out again.
    dialog.Options.Exclude(ofAllowMultiSelect);
    choice = TChoice{L"C:\\Pics\\c.jpg", 0, 1};
    EXPECT_TRUE(Run(dialog));
    EXPECT_FALSE(dialog.Options.Contains(ofExtensionDifferent));
    EXPECT_FALSE(dialog.Options.Contains(ofReadOnly));
    EXPECT_EQ(dialog.FileList(), std::vector<std::wstring>{L"C:\\Pics\\c.jpg"});
}

TEST_P(RecordTest, OldStyleMultiSelectionIsSeparatedBySpaces)
{
    const Names chosen{L"C:\\PICS\\A.JPG", L"C:\\PICS\\B.JPG"};
    // Split at the spaces into the folder and two names, so this form works only for names that
    // hold no spaces themselves.
    choice = TChoice{L"C:\\PICS A.JPG B.JPG"};
    TTestOpenDialog dialog;
    dialog.Options.Include(ofAllowMultiSelect);
    dialog.Options.Include(ofOldStyleDialog);
    EXPECT_TRUE(Run(dialog));
    EXPECT_EQ(dialog.FileList(), chosen);

    // Without new-style controls every dialog is old-style.
    dialog.Options.Exclude(ofOldStyleDialog);
    // The choice is still set, so the second run gets the same answer and has to split it the same
    // way with the old-style option taken out.
    NewStyleControls = false;
    EXPECT_TRUE(Run(dialog));
    NewStyleControls = true;
    EXPECT_EQ(dialog.FileList(), chosen);
}

// The parameter is true for the wide path; the names make a failure show which path it came from.
INSTANTIATE_TEST_SUITE_P(BothPaths, RecordTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Ansi"; });

// The modal call: the thread's windows disabled, the help hook in place and the slot of the
// dialog being created set while the system function runs; all restored after it, also
// when it raises, with the floating-point state it had before.
constexpr unsigned int statusZeroDivide = 0x8;  // _SW_ZERODIVIDE, which MinGW's float.h lacks

class CallModalTest : public DialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CallModalTest, RestoresTheApplicationInEveryCase)
{
    const bool raises = GetParam();
    // Off the screen: Wine under Xvfb is slow to close a window shown on it.
    const HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, -3000, 0, 100, 100, nullptr,
                                        nullptr, nullptr, nullptr);
    SetActiveWindow(window);
    // Read back rather than taken to be the new window, so the test also holds where activation
    // does not succeed.
    const HWND activeBefore = GetActiveWindow();
    // A mask of 0 changes nothing and returns the current control word.
    const unsigned int controlBefore = _controlfp(0, 0);

    TTestOpenDialog dialog;
    bool enabledDuring = true;
    bool slotSetDuring = false;
    int hooksDuring = 0;
    bool pendingDuring = false;
    // Only samples the state while the call is running; the checks come after it, when the result
    // of both cases can be compared with what was there before.
    const auto call = [&]() -> BOOL {
        enabledDuring = IsWindowEnabled(window);
        slotSetDuring = DialogBeingCreated == &dialog;
        hooksDuring = host.ActiveHooks;
        // Volatile keeps the compiler from working out the division beforehand, so it happens at
        // run time and sets the sticky status bit.
        volatile double zero = 0.0;
        volatile double ignored = 1.0 / zero;  // leaves a pending division by zero
        (void)ignored;
        pendingDuring = (_statusfp() & statusZeroDivide) != 0;
        // Changes the rounding mode, so that the later comparison of control words fails unless
        // CallModal restores it.
        _controlfp(_RC_UP, _MCW_RC);
        // Thrown only after the floating-point state has been disturbed, so both cases have the
        // same things to restore.
        if (raises) throw std::runtime_error("system call failed");
        return TRUE;
    };
    if (raises)
        EXPECT_THROW(dialog.CallModal(call), std::runtime_error);
    else
        EXPECT_EQ(dialog.CallModal(call), TRUE);

    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(slotSetDuring);
    // Installing a hook adds one to the count and removing it takes one off, so 1 during the call
    // and 0 afterwards show a matching pair.
    EXPECT_EQ(hooksDuring, 1);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(GetActiveWindow(), activeBefore);
    EXPECT_EQ(host.ActiveHooks, 0);
    // Exactly one save and one restore, also when the call throws.
    EXPECT_EQ(host.FocusSaves, 1);
    EXPECT_EQ(host.FocusRestores, 1);
    EXPECT_EQ(DialogBeingCreated, nullptr);
    EXPECT_EQ(_controlfp(0, 0), controlBefore);
    // Shows that the division really left its flag set during the call; without this the next
    // check could pass with nothing to clear.
    EXPECT_TRUE(pendingDuring);
    EXPECT_EQ(_statusfp() & statusZeroDivide, 0u);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(ReturnsOrRaises, CallModalTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Raises" : "Returns"; });

TEST_F(DialogTest, TheHelpMessageIsConsumedOnlyWithAHelpContext)
{
    TTestOpenDialog dialog;
    TMessage help{CommonDialogHelpMessage, 0, 0, 0};
    // With no help context set, the message passes through and the host is not asked for help.
    EXPECT_FALSE(dialog.FilterAppMessage(help));
    EXPECT_TRUE(host.HelpShown.empty());

    dialog.HelpContext = 42;
    EXPECT_TRUE(dialog.FilterAppMessage(help));
    // A different message passes through even with a context set, and the list below still holds
    // the single 42 from the help message.
    TMessage other{WM_USER, 0, 0, 0};
    EXPECT_FALSE(dialog.FilterAppMessage(other));
    EXPECT_EQ(host.HelpShown, std::vector<long>{42});
}

}  // namespace
