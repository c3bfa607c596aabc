// Runs of the real system dialog, driven from the component's own events as a user would.
#include "tests/common/DialogTesting.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <stdexcept>

namespace {

using Names = std::vector<std::wstring>;

// One way of running the dialog, used as a test parameter: which look it has and which of its two
// code paths, wide or ANSI, it goes through.
struct TStyle {
    bool oldStyle;
    bool wide;
};

// Builds the suffix of a test's name from its parameter, so {true, false} gives "OldStyleAnsi".
// GoogleTest needs these suffixes to be unique within a suite, so a new field in TStyle that
// varies between instances must show up here too.
std::string StyleName(const ::testing::TestParamInfo<TStyle>& info)
{
    return std::string(info.param.oldStyle ? "OldStyle" : "Explorer") + (info.param.wide ? "Wide" : "Ansi");
}

class RunTest : public DialogTest {
protected:
    // The dialogs open on a monitor left of the screen: Wine under Xvfb, with no window manager
    // to answer it, spends about two seconds on every window that closes on the screen.
    void SetUp() override
    {
        DialogTest::SetUp();
        // The one monitor is 1280 by 1024 and ends at x = -1720. Tests that check the placement
        // replace this list in their own bodies, after SetUp has run.
        host.Monitors = {{-3000, 0, -1720, 1024}};
    }

    // Brings a dialog to the state that the runs start from. The style option is only ever added,
    // so a dialog keeps its style for a second run without being prepared again.
    void Prepare(TTestOpenDialog& dialog, TStyle style)
    {
        dialog.WideApiUsable = style.wide;
        if (style.oldStyle) dialog.Options.Include(ofOldStyleDialog);
        // Filter indexes count from 1 in this order: 1 is JPEG, 2 is Text, 3 is All. The type
        // tests rely on these positions, and the JPEG filter that a run starts with leaves out
        // c.txt.
        dialog.Filter = L"JPEG|*.jpg;*.jpeg|Text|*.txt|All|*.*";
        dialog.SetInitialDir(folder.Path);
    }
    // Opens a dialog and gives the rectangle of its frame once placed; and where it stood
    // when OnShow fired, when asked.
    RECT PlacedFrame(TStyle style, RECT* atShow = nullptr)
    {
        TTestOpenDialog dialog;
        Prepare(dialog, style);
        RECT placed{};
        dialog.OnShow = [&](TWideCommonDialog&) {
            if (atShow) GetWindowRect(dialog.Frame(), atShow);
            Later([&] {
                GetWindowRect(dialog.Frame(), &placed);
                Cancel(dialog.Frame());
            });
        };
        GuardedRun(dialog);
        return placed;
    }
    // A name that the path can carry: the ANSI path cannot carry Cyrillic.
    std::wstring PhotoName(bool wide) const
    {
        // The wide name holds Cyrillic letters, so it comes back intact only if no ANSI conversion
        // happens on the way. The other name still has one character outside ASCII, which puts the
        // ANSI conversion itself to the test.
        return folder / (wide ? L"\u0444\u043e\u0442\u043e.jpg" : L"caf\u00e9.jpg");
    }

    TTestFolder folder;
};

// Tests of this suite run four times, once for each pairing of style and path, and must branch on
// GetParam().oldStyle where the two dialogs behave differently.
class BothStylesBothPaths : public RunTest, public ::testing::WithParamInterface<TStyle> {};

TEST_P(BothStylesBothPaths, ConfirmsAChosenFileWithItsFullName)
{
    TTestOpenDialog dialog;
    Prepare(dialog, GetParam());
    const std::wstring name = PhotoName(GetParam().wide);
    // The starting name differs from the one chosen later, so the final check cannot pass on a
    // name that was simply left untouched.
    dialog.SetFileName(folder / L"a.jpg");
    std::vector<std::string> events;
    std::wstring nameAtShow;
    dialog.OnShow = [&](TWideCommonDialog&) {
        // The handle is tested inside the event, because a show event fired before the window
        // handle is known would otherwise look the same in the list.
        events.push_back(dialog.Handle() ? "show" : "show without a window");
        nameAtShow = dialog.FileName();
        Choose(dialog.Frame(), name);
    };
    dialog.OnClose = [&](TWideCommonDialog&) { events.push_back("close"); };

    EXPECT_TRUE(GuardedRun(dialog));
    EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
    EXPECT_EQ(nameAtShow, folder / L"a.jpg") << "the name the run started with";
    EXPECT_EQ(dialog.FileName(), name);
    EXPECT_EQ(dialog.FileList(), Names{name});
    // The handle must be gone after the run, since the component's methods and the other tests
    // take a non-null handle to mean an open dialog.
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_EQ(dialog.FilterIndex(), 1);
    EXPECT_TRUE(host.Reported.empty());
    // Counts the hooks still in place after the run; a run has to remove whatever it installed.
    EXPECT_EQ(host.ActiveHooks, 0);
}

TEST_P(BothStylesBothPaths, CancelKeepsTheNameAndEmptiesTheList)
{
    TTestOpenDialog dialog;
    Prepare(dialog, GetParam());
    // The first run is there to fill both the name and the list. Without it the second run could
    // not show that cancelling keeps the one and empties the other.
    dialog.OnShow = [&](TWideCommonDialog&) { Choose(dialog.Frame(), folder / L"a.jpg"); };
    ASSERT_TRUE(GuardedRun(dialog));

    int closes = 0;
    dialog.OnShow = [&](TWideCommonDialog&) { Cancel(dialog.Frame()); };
    // Set only after the first run, so the count of 1 belongs to the cancelled run alone.
    dialog.OnClose = [&](TWideCommonDialog&) { ++closes; };
    EXPECT_FALSE(GuardedRun(dialog));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dialog.FileName(), folder / L"a.jpg");
    EXPECT_TRUE(dialog.FileList().empty());
}

TEST_P(BothStylesBothPaths, PlacesTheDialogOnTheFirstMonitorWithoutAMainForm)
{
    // The first monitor lies left of the origin, so a frame placed on it has a negative x. A frame
    // 600 wide, for example, goes to -1280 + (1280 - 600) / 2 = -940.
    host.Monitors = {{-1280, 0, 0, 1024}, {0, 0, 1280, 1024}};
    RECT atShow{};
    const RECT placed = PlacedFrame(GetParam(), &atShow);
    // The expected corner is worked out from the size of the frame just measured, so the test does
    // not depend on how large the system makes its dialog.
    const POINT expected = DialogPosition(placed, host.Monitors.front());
    EXPECT_EQ(placed.left, expected.x);
    EXPECT_EQ(placed.top, expected.y);
    EXPECT_LT(placed.left, 0);
    // An old-style dialog is placed before OnShow, an Explorer-style frame only after it.
    EXPECT_EQ(atShow.left == placed.left, GetParam().oldStyle);
}

TEST_P(BothStylesBothPaths, RefusedCloseKeepsTheDialogOpenUntilAccepted)
{
    TTestOpenDialog dialog;
    Prepare(dialog, GetParam());
    const std::wstring name = PhotoName(GetParam().wide);
    // Typed without its folder: Wine's dialog reports a typed full path after its folder again.
    const std::wstring typed = name.substr(folder.Path.size() + 1);
    int queries = 0;
    Names listDuring;
    std::wstring nameDuring;
    // Starts with an entry so that the later check for an empty list also proves that the step
    // after the refusal ran and read the list.
    Names listAfterRefusal{L"not read"};
    bool openAfterRefusal = false;
    dialog.OnShow = [&](TWideCommonDialog&) { Choose(dialog.Frame(), typed); };
    dialog.OnCanClose = [&](TWideCommonDialog&, bool& canClose) {
        listDuring = dialog.FileList();
        nameDuring = dialog.FileName();
        // Only the first query is refused. The second leaves canClose as it came, which accepts
        // the name, so an Explorer-style run makes two queries.
        if (++queries == 1) {
            canClose = false;
            // The state after the refusal is read in a later step, since inside this handler the
            // query is still being answered and the list still holds the proposed name. The same
            // step chooses the file again; without that the dialog would stay open.
            Later([&] {
                listAfterRefusal = dialog.FileList();
                openAfterRefusal = dialog.Handle() != nullptr;
                Choose(dialog.Frame(), typed);
            });
        }
    };
    EXPECT_TRUE(GuardedRun(dialog));
    EXPECT_EQ(dialog.FileName(), name);
    if (GetParam().oldStyle) {
        // An old-style dialog sends no notifications.
        EXPECT_EQ(queries, 0);
        // The checks below concern the queries. With none made, listAfterRefusal still holds its
        // starting entry and openAfterRefusal is still false.
        return;
    }
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(listDuring, Names{name});
    EXPECT_EQ(nameDuring, name) << "the open dialog's own path, in full";
    EXPECT_TRUE(listAfterRefusal.empty());
    EXPECT_TRUE(openAfterRefusal);
}

TEST_P(BothStylesBothPaths, OldStyleControlsRectIsTheClientArea)
{
    TTestOpenDialog dialog;
    Prepare(dialog, GetParam());
    RECT during{};
    RECT client{};
    dialog.OnShow = [&](TWideCommonDialog&) {
        during = dialog.StandardControlsRect();
        GetClientRect(dialog.Handle(), &client);
        Cancel(dialog.Frame());
    };
    GuardedRun(dialog);
    if (GetParam().oldStyle) {
        EXPECT_TRUE(EqualRect(&during, &client));
        // Two rectangles that were never filled would also be equal, so the width shows that a
        // real client area was measured.
        EXPECT_GT(during.right, 0);
    }
    const RECT closed = dialog.StandardControlsRect();
    // IsRectEmpty accepts any rectangle without width or height, wherever it lies, so the corner
    // is checked separately to make sure that it is all zero.
    EXPECT_TRUE(IsRectEmpty(&closed) && closed.left == 0 && closed.top == 0);
}

// Wine's old-style dialog returns only one file of a multi-selection, so one is chosen here,
// from its list as a user would; the spaced list of several is read in the records test.
TEST_P(BothStylesBothPaths, MultipleSelectionOfOneFileGivesItsFullName)
{
    TTestOpenDialog dialog;
    Prepare(dialog, GetParam());
    // From here the list box of the old-style dialog allows several selections, which LB_SETSEL
    // below needs: that message works on multiple-selection list boxes only.
    dialog.Options.Include(ofAllowMultiSelect);
    dialog.OnShow = [&](TWideCommonDialog&) {
        if (!GetParam().oldStyle) return Choose(dialog.Frame(), L"a.jpg");
        Later([&] {
            const HWND frame = dialog.Frame();
            const HWND list = GetDlgItem(frame, lst1);
            // Selects the first entry, which the checks below expect to be a.jpg. Selecting by
            // message does not make the list box notify its parent, so the LBN_SELCHANGE of a real
            // click is sent by hand on the next line.
            SendMessageW(list, LB_SETSEL, TRUE, 0);
            SendMessageW(frame, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            // OK is posted rather than sent, so this step returns before the dialog begins to
            // close. The selection messages above are sent, which means they have been handled by
            // the time OK comes off the queue.
            PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(frame, IDOK)));
        });
    };
    EXPECT_TRUE(GuardedRun(dialog));
    EXPECT_EQ(dialog.FileList(), Names{folder / L"a.jpg"});
    EXPECT_EQ(dialog.FileName(), folder / L"a.jpg");
}

// The four pairings are named ExplorerWide, ExplorerAnsi, OldStyleWide and OldStyleAnsi by
// StyleName.
INSTANTIATE_TEST_SUITE_P(Runs, BothStylesBothPaths,
                         ::testing::Values(TStyle{false, true}, TStyle{false, false}, TStyle{true, true},
                                           TStyle{true, false}),
                         StyleName);

// For behaviour tested on the Explorer-style dialog alone, mostly because it depends on
// notifications. The parameter is the path: true for wide, false for ANSI.
class ExplorerBothPaths : public RunTest, public ::testing::WithParamInterface<bool> {
protected:
    TStyle Style() const { return {false, GetParam()}; }
};

TEST_P(ExplorerBothPaths, MultipleSelectionListsEveryFileWithItsFolder)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    dialog.Options.Include(ofAllowMultiSelect);
    Names listDuring;
    // Several names go into the one edit field, each in quotes and without a folder. The component
    // has to join each of them to the dialog's folder.
    dialog.OnShow = [&](TWideCommonDialog&) { Choose(dialog.Frame(), L"\"a.jpg\" \"b.jpg\""); };
    // Leaves the answer alone, so the dialog closes; the handler only records that the full list
    // can already be read during the query.
    dialog.OnCanClose = [&](TWideCommonDialog&, bool&) { listDuring = dialog.FileList(); };
    EXPECT_TRUE(GuardedRun(dialog));
    const Names chosen{folder / L"a.jpg", folder / L"b.jpg"};
    EXPECT_EQ(listDuring, chosen);
    EXPECT_EQ(dialog.FileList(), chosen);
    EXPECT_EQ(dialog.FileName(), chosen.front());
}

// Chooses a file type as a user would. The item counts from 0 while FilterIndex counts from 1, so
// item 1 gives index 2. Setting the selection by message sends no notification, hence the two
// commands; all of it is sent, so callers can read FilterIndex straight afterwards.
void SelectType(HWND frame, int item)
{
    const HWND combo = GetDlgItem(frame, cmb1);
    SendMessageW(combo, CB_SETCURSEL, item, 0);
    // What a user's choice sends; Wine's dialog acts on the second.
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

TEST_P(ExplorerBothPaths, FollowsTheTypeChosenWhileOpen)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    std::vector<int> changes;
    int indexAfterSameType = 0;
    dialog.OnTypeChange = [&](TWideCommonDialog&) { changes.push_back(dialog.FilterIndex()); };
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            // The first call moves the index from 1 to 2 and fires the event. The second names the
            // type already chosen and must fire nothing, so changes ends as {2} and not {2, 2}.
            SelectType(dialog.Frame(), 1);
            SelectType(dialog.Frame(), 1);
            indexAfterSameType = dialog.FilterIndex();
            Choose(dialog.Frame(), folder / L"c.txt");
        });
    };
    EXPECT_TRUE(GuardedRun(dialog));
    EXPECT_EQ(changes, std::vector<int>{2}) << "the same type twice changes once";
    EXPECT_EQ(indexAfterSameType, 2);
    EXPECT_EQ(dialog.FilterIndex(), 2);

    int indexWhileOpen = 0;
    // The second run starts at index 2, kept from the accepted one. Choosing item 2 makes it 3
    // while the dialog is open, and cancelling must bring it back to 2.
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            SelectType(dialog.Frame(), 2);
            indexWhileOpen = dialog.FilterIndex();
            Cancel(dialog.Frame());
        });
    };
    EXPECT_FALSE(GuardedRun(dialog));
    EXPECT_EQ(indexWhileOpen, 3);
    EXPECT_EQ(dialog.FilterIndex(), 2) << "a cancelled run keeps the index from before it";
}

// Reads the name of the item that an include notification asks about. It is a template because the
// wide and ANSI structures are separate types with the same psf and pidl members. The name is wide
// either way, and empty if the shell folder cannot give it.
template <class TNotify>
std::wstring ItemName(const TNotify& notify)
{
    auto* folder = static_cast<IShellFolder*>(notify.psf);
    auto* item = static_cast<LPCITEMIDLIST>(notify.pidl);
    STRRET text{};
    // Asks for the parsing name relative to the folder, which keeps the extension whatever the
    // user's display settings are. StrRetToBufW then copies it out of whichever form the STRRET
    // holds, and frees the string if the shell allocated one.
    wchar_t name[MAX_PATH] = {};
    if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &text)))
        StrRetToBufW(&text, item, name, MAX_PATH);
    return name;
}

// Reads the labels in the dialog's file list, in list order, from the list view inside the shell
// view that the frame holds. The item structure passes a plain pointer to a local buffer, which
// works because the dialog runs in this process.
Names ListedItems(HWND frame)
{
    const HWND view =
        FindWindowExW(FindWindowExW(frame, nullptr, L"SHELLDLL_DefView", nullptr), nullptr, L"SysListView32", nullptr);
    Names items;
    const int count = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(view, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        items.push_back(text);
    }
    return items;
}

// Windows lists an item when the answer is 1 and hides it when it is 0. Wine's dialog lists
// an item answered 1 even when the filter would hide it, but falls back on the filter for an
// item answered 0; so the hiding is checked on the answer itself.
TEST_P(ExplorerBothPaths, IncludeItemEventDecidesTheAnswer)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    dialog.Options.Include(ofEnableIncludeNotify);
    Names askedWide;
    Names askedAnsi;
    // Handlers for both paths are set, although a run should use one of them, so the test can
    // check that the other list stays empty.
    dialog.OnIncludeItemW = [&](const OFNOTIFYEXW& ofn, bool& include) {
        askedWide.push_back(ItemName(ofn));
        include = askedWide.back() != L"b.jpg";
    };
    dialog.OnIncludeItemA = [&](const OFNOTIFYEXA& ofn, bool& include) {
        askedAnsi.push_back(ItemName(ofn));
        include = askedAnsi.back() != L"b.jpg";
    };
    Names listed;
    std::vector<LRESULT> answers;
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            // Read before the handlers are replaced below, so the list reflects the answers given
            // while the dialog was filling itself.
            listed = ListedItems(dialog.Frame());
            // The notification as the dialog sends it, for an item of no interest to the handlers.
            OFNOTIFYEXW notify{};
            notify.hdr = {dialog.Frame(), 0, static_cast<UINT>(CDN_INCLUDEITEM)};
            // Puts 5, which is neither valid answer, into the message result before sending. A 0
            // or 1 read back must therefore have been written by the component. Each call adds two
            // values: what the message returned and what the dialog procedure left as its result.
            const auto ask = [&] {
                SetWindowLongPtrW(dialog.Handle(), DWLP_MSGRESULT, 5);
                answers.push_back(SendMessageW(dialog.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)));
                answers.push_back(GetWindowLongPtrW(dialog.Handle(), DWLP_MSGRESULT));
            };
            // These replacements do not look at the notification, whose folder and item pointers
            // are null here; the recording handlers above would pass them to ItemName and fail.
            dialog.OnIncludeItemW = [](const OFNOTIFYEXW&, bool& include) { include = false; };
            dialog.OnIncludeItemA = [](const OFNOTIFYEXA&, bool& include) { include = false; };
            ask();
            dialog.OnIncludeItemW = nullptr;
            dialog.OnIncludeItemA = nullptr;
            ask();
            Cancel(dialog.Frame());
        });
    };
    GuardedRun(dialog);
    const Names& asked = GetParam() ? askedWide : askedAnsi;
    EXPECT_TRUE((GetParam() ? askedAnsi : askedWide).empty()) << "only the event of the run's path fires";
    EXPECT_NE(std::find(asked.begin(), asked.end(), L"b.jpg"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), L"c.txt"), asked.end());
    // The JPEG filter would hide c.txt; the answer 1 lists it.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), L"c.txt"), 1);
    // The first pair comes from the excluding handlers; the second comes from the call made with
    // no handler set, where the item is included.
    EXPECT_EQ(answers, (std::vector<LRESULT>{0, 0, 1, 1})) << "excluded, then with no event included";
}

// Wine's dialog does not send its owner the help message when Help is pressed; the test
// sends it as Windows does, to the application window that owns the dialog.
TEST_P(ExplorerBothPaths, TheHelpRequestShowsTheHelpContextWhileOpen)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    dialog.Options.Include(ofShowHelp);
    dialog.HelpContext = 7;
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            const HWND frame = dialog.Frame();
            const HWND owner = GetWindow(frame, GW_OWNER);
            EXPECT_EQ(owner, host.ApplicationWindow());
            SendMessageW(owner, CommonDialogHelpMessage, reinterpret_cast<WPARAM>(frame), 0);
            Cancel(frame);
        });
    };
    GuardedRun(dialog);
    EXPECT_EQ(host.HelpShown, std::vector<long>{7});

    // Sent again after the run. A second 7 in the list would mean that the request is still being
    // answered on behalf of a closed dialog.
    SendMessageW(host.ApplicationWindow(), CommonDialogHelpMessage, 0, 0);
    EXPECT_EQ(host.HelpShown, std::vector<long>{7}) << "no help once the dialog has closed";
}

TEST_P(ExplorerBothPaths, TemplateAddsControlsAroundTheStandardOnes)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    dialog.TemplateName = L"EXTRA";
    bool extraControl = false;
    RECT standard{};
    RECT client{};
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            // The extra control is looked up in the dialog's own handle and not in its frame,
            // since an Explorer-style dialog puts the template's controls in a child window of the
            // frame.
            extraControl = GetDlgItem(dialog.Handle(), 5000) != nullptr;
            standard = dialog.StandardControlsRect();
            GetClientRect(dialog.Handle(), &client);
            Cancel(dialog.Frame());
        });
    };
    GuardedRun(dialog);
    EXPECT_TRUE(extraControl);
    EXPECT_FALSE(IsRectEmpty(&standard));
    RECT inside{};
    // The overlap of the two rectangles equals the standard one only if that lies wholly inside
    // the client area. A standard area of {0, 0, 400, 300} in a client area of {0, 0, 400, 350}
    // passes; one reaching 360 down would be cut and fail.
    EXPECT_TRUE(IntersectRect(&inside, &standard, &client) && EqualRect(&inside, &standard))
        << "the standard controls lie in the dialog window's client area";
}

// The selection and folder notifications fire their events; the others, and a close without
// OnCanClose, are left to the dialog's own handling: no event, and the names stay as they were.
TEST_P(ExplorerBothPaths, NotificationsFireTheirOwnEventsOnly)
{
    TTestOpenDialog dialog;
    Prepare(dialog, Style());
    // This run gives the dialog a name and a one-entry list, so the checks at the end have
    // something that a wrong update would change.
    dialog.OnShow = [&](TWideCommonDialog&) { Choose(dialog.Frame(), L"a.jpg"); };
    ASSERT_TRUE(GuardedRun(dialog));

    std::vector<std::string> events;
    // Makes a handler that notes its label, or "another sender" if the event names a different
    // dialog. The label is captured by value because the parameter ends when this call returns;
    // events and dialog outlive the handlers.
    const auto record = [&](const char* name) {
        return [&events, &dialog, name](TWideCommonDialog& sender) {
            events.push_back(&sender == &dialog ? name : "another sender");
        };
    };
    dialog.OnSelectionChange = record("selection");
    dialog.OnFolderChange = record("folder");
    dialog.OnTypeChange = record("type");
    std::vector<LRESULT> answers;
    Names listWhileOpen;
    dialog.OnShow = [&](TWideCommonDialog&) {
        Later([&] {
            events.clear();  // what the dialog itself sent while it opened
            // With the NUL written here and the literal's own, the array has 5 + 2 = 7 characters.
            // That is the size given in nMaxFile, and it ends in the double NUL of a file list.
            wchar_t file[] = L"c.txt\0";
            OPENFILENAMEW record{};
            record.lStructSize = sizeof record;
            record.lpstrFile = file;
            record.nMaxFile = 7;
            OFNOTIFYW notify{};
            notify.lpOFN = &record;
            // Only the first two codes have an event of their own. The other three must add
            // nothing to events, and each of the five is answered 0, which leaves the action to
            // the dialog.
            for (const UINT code : {CDN_SELCHANGE, CDN_FOLDERCHANGE, CDN_SHAREVIOLATION, CDN_HELP, CDN_FILEOK}) {
                notify.hdr = {dialog.Frame(), 0, code};
                answers.push_back(SendMessageW(dialog.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)));
            }
            listWhileOpen = dialog.FileList();
            Cancel(dialog.Frame());
        });
    };
    EXPECT_FALSE(GuardedRun(dialog));
    EXPECT_EQ(events, (std::vector<std::string>{"selection", "folder"}));
    EXPECT_EQ(answers, std::vector<LRESULT>(5, 0));
    EXPECT_TRUE(listWhileOpen.empty()) << "emptied when the run began, and not filled from the record";
    EXPECT_EQ(dialog.FileName(), folder / L"a.jpg") << "not the record's c.txt";
    EXPECT_TRUE(host.Reported.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, ExplorerBothPaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Ansi"; });

TEST_F(RunTest, ExceptionsInEventsAreReportedAndTheDialogGoesOn)
{
    TTestOpenDialog dialog;
    Prepare(dialog, {false, true});
    dialog.OnShow = [&](TWideCommonDialog&) {
        // Scheduled before the throw, since nothing after it runs; this step is what closes the
        // dialog and shows that it outlived the exception.
        Later([&] { Choose(dialog.Frame(), folder / L"a.jpg"); });
        throw std::runtime_error("show failed \u00e9");
    };
    EXPECT_TRUE(GuardedRun(dialog)) << "the dialog stayed open and took the name";
    EXPECT_EQ(host.Reported, std::vector<std::string>{"show failed \u00e9"});
    EXPECT_EQ(host.ReportSenders, std::vector<void*>{&dialog});

    // A failing close query leaves the answer at "accept".
    dialog.OnShow = [&](TWideCommonDialog&) { Choose(dialog.Frame(), folder / L"b.jpg"); };
    dialog.OnCanClose = [](TWideCommonDialog&, bool&) { throw std::runtime_error("query failed"); };
    EXPECT_TRUE(GuardedRun(dialog));
    // The report from the first run is still in the list, so only the last entry belongs to this
    // one.
    EXPECT_EQ(host.Reported.back(), "query failed");
    EXPECT_EQ(dialog.FileName(), folder / L"b.jpg");
}

TEST_F(RunTest, PlacesTheDialogOnTheSystemsFirstMonitor)
{
    // With no monitors given by the host, the placement has to come from the system's own list.
    host.Monitors.clear();
    const RECT placed = PlacedFrame({true, true});
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    // The point 0, 0 always belongs to the primary monitor. The call fails unless cbSize is set
    // first, and the check uses the whole monitor rather than its work area.
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
    const POINT expected = DialogPosition(placed, primary.rcMonitor);
    EXPECT_EQ(placed.left, expected.x);
    EXPECT_EQ(placed.top, expected.y);
}

TEST_F(RunTest, PlacesTheDialogOnTheActiveFormsMonitor)
{
    const auto form = [](const wchar_t* name) {
        return CreateWindowExW(0, L"STATIC", name, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    const HWND mainForm = form(L"main");
    const HWND activeForm = form(L"active");
    host.MainForm = mainForm;
    host.ActiveForm = activeForm;
    host.Monitors = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};  // the active form is on the last
    const RECT placed = PlacedFrame({true, true});
    // One entry, the active form, proves that the main form was not asked about when both exist.
    EXPECT_EQ(host.MonitorsAskedFor, std::vector<HWND>{activeForm});
    EXPECT_EQ(placed.left, DialogPosition(placed, host.Monitors.back()).x);
    EXPECT_GE(placed.left, 1280);
    DestroyWindow(activeForm);
    DestroyWindow(mainForm);
}

}  // namespace
