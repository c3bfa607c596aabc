// The component's pure rules: filter lists, returned name buffers, the initial folder, the
// placement arithmetic, stored forms and the wide interface test.
#include "tests/common/DialogTesting.h"

#include <cstring>

namespace {

// Makes a string that keeps the NULs inside a literal, which the usual constructor would stop at.
// The count leaves out the literal's own closing NUL, so "a\0\0b\0" is given as 5.
std::wstring Text(const wchar_t* chars, size_t count)
{
    return std::wstring(chars, count);
}

TEST(FilterToPairs, TurnsBarsIntoTheSystemsNulSeparatedList)
{
    struct Case {
        std::wstring filter;
        std::wstring pairs;  // without the string's own NUL
    };
    // Each bar becomes a NUL and one more is added at the end: JPEG and its pattern take 4 + 1 +
    // 12 + 1 = 18 characters. An empty filter stays empty instead of becoming a lone NUL, and a
    // doubled bar keeps its empty field.
    const Case cases[] = {
        {L"", L""},
        {L"JPEG|*.jpg;*.jpeg", Text(L"JPEG\0*.jpg;*.jpeg\0", 18)},
        {L"JPEG|*.jpg|All|*.*", Text(L"JPEG\0*.jpg\0All\0*.*\0", 19)},
        {L"a||b", Text(L"a\0\0b\0", 5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterToPairs(c.filter), c.pairs);
        // Runs the ANSI overload on the same case and converts back. The conversions have to carry
        // the embedded NULs too, or the comparison would stop at the first field.
        EXPECT_EQ(AnsiToWide(FilterToPairs(WideToAnsi(c.filter))), c.pairs);
    }
    // The list ends in two NULs, the second being the string's own.
    const std::wstring pairs = FilterToPairs(L"JPEG|*.jpg;*.jpeg");
    EXPECT_EQ(pairs.c_str()[pairs.size() - 1], L'\0');
    EXPECT_EQ(pairs.c_str()[pairs.size()], L'\0');
}

using Names = std::vector<std::wstring>;

TEST(CollectFileNames, ReadsEveryFormOfReturnedBuffer)
{
    struct Case {
        const char* what;
        std::wstring buffer;  // the double NUL at the end comes from the string itself
        bool multiSelect;
        wchar_t separator;
        Names names;
    };
    const Case cases[] = {
        {"single selection", L"C:\\Pics\\a b.jpg", false, L'\0', {L"C:\\Pics\\a b.jpg"}},
        {"Explorer multi-selection",
         Text(L"C:\\Pics\0a.jpg\0b.jpg\0", 20),
         true,
         L'\0',
         {L"C:\\Pics\\a.jpg", L"C:\\Pics\\b.jpg"}},
        {"one file of a multi-selection", Text(L"C:\\Pics\\a.jpg\0", 14), true, L'\0', {L"C:\\Pics\\a.jpg"}},
        {"files in a root folder", Text(L"C:\\\0a.jpg\0", 10), true, L'\0', {L"C:\\a.jpg"}},
        {"old-style multi-selection", L"C:\\PICS A.JPG B.JPG", true, L' ', {L"C:\\PICS\\A.JPG", L"C:\\PICS\\B.JPG"}},
        {"absolute names stay as they are",
         Text(L"C:\\Pics\0D:\\x\\y.jpg\0\\\\srv\\s\\z.jpg\0q.jpg\0", 39),
         true,
         L'\0',
         {L"D:\\x\\y.jpg", L"\\\\srv\\s\\z.jpg", L"C:\\Pics\\q.jpg"}},
        {"a short name with a colon is not absolute", Text(L"C:\\Pics\0D:\\\0", 12), true, L'\0', {L"C:\\Pics\\D:\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CollectFileNames(c.buffer.c_str(), c.multiSelect, c.separator), c.names);
        std::string ansi = WideToAnsi(c.buffer);
        // The separators used are NUL and space, which are the same in both character types, so
        // the cast loses nothing.
        EXPECT_EQ(CollectFileNames(ansi.c_str(), c.multiSelect, static_cast<char>(c.separator)), c.names);
    }
}

// In code page 932 the trail byte of a double-byte character may be "\" (0x5C) or "|" (0x7C).
class DoubleByteCodePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the locale is touched, because TearDown also runs when SetUp skips the test
        // and would restore whatever is stored here.
        saved_ = GetThreadLocale();
        // Setting the locale may succeed without the code page being there, so a known character
        // is converted as well. The order matters: the conversion is meaningful only once the
        // locale is set.
        if (!SetThreadLocale(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT)) ||
            WideToAnsi(L"\u8868") != "\x95\x5c")
            GTEST_SKIP() << "code page 932 is not available";
    }
    void TearDown() override { SetThreadLocale(saved_); }

private:
    LCID saved_ = 0;
};

TEST_F(DoubleByteCodePage, TrailBytesAreNeverTakenForDelimiters)
{
    // U+30DD is 0x83 0x7C, U+8868 is 0x95 0x5C.
    EXPECT_EQ(FilterToPairs(std::string("\x83\x7c|*.jpg")), std::string("\x83\x7c\0*.jpg\0", 9));
    // The folder's last byte is 0x5C but belongs to a character, so it must not pass for a closing
    // backslash; one still has to be added before a.jpg.
    const std::string buffer("C:\\\x95\x5c\0a.jpg\0", 12);
    EXPECT_EQ(CollectFileNames(buffer.c_str(), true, '\0'), Names{L"C:\\\u8868\\a.jpg"});
}

TEST(InitialDir, DropsATrailingBackslashExceptARootsOne)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\Pictures\\", L"C:\\Pictures"},
        {L"C:\\", L"C:\\"},
        {L"\\", L"\\"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"C:\\Pictures", L"C:\\Pictures"},
        {L"", L""},
    };
    // One dialog serves all the cases, so each also checks that a new folder replaces the previous
    // one, down to the empty string.
    TWideOpenDialog dialog;
    for (const auto& [written, stored] : cases) {
        dialog.SetInitialDir(written);
        EXPECT_EQ(dialog.InitialDir(), stored) << "written: " << WideToAnsi(written);
    }
}

TEST(DialogPosition, CentresAcrossAndPutsTheTopAtAThirdOfTheFreeHeight)
{
    struct Case {
        RECT window;
        RECT monitor;
        POINT position;
    };
    // Only the window's size counts, not where it stands. In the second case it is 500 by 300, so
    // x is -1280 + (1280 - 500) / 2 = -890 and y is (1024 - 300) / 3 = 241. In the last case the
    // negative offsets -100 and -33 are added to the monitor's corner, 1920 and 200.
    const Case cases[] = {
        {{0, 0, 600, 400}, {0, 0, 1920, 1080}, {660, 226}},
        {{50, 50, 550, 350}, {-1280, 0, 0, 1024}, {-890, 241}},
        // Larger than the monitor: the divisions truncate toward zero.
        {{0, 0, 100, 1180}, {0, 0, 1920, 1080}, {910, -33}},
        {{0, 0, 2121, 100}, {0, 0, 1920, 1080}, {-100, 326}},
        {{0, 0, 2121, 1180}, {1920, 200, 3840, 1280}, {1820, 167}},
    };
    for (const Case& c : cases) {
        const POINT p = DialogPosition(c.window, c.monitor);
        EXPECT_EQ(p.x, c.position.x);
        EXPECT_EQ(p.y, c.position.y);
    }
}

TEST(StoredProperties, WritesOnlyWhatDiffersFromTheDefaultsInStoredOrder)
{
    TWideOpenDialog dialog;
    EXPECT_TRUE(dialog.StoredProperties().empty());

    dialog.Ctl3D = false;
    dialog.HelpContext = 12;
    dialog.DefaultExt = L"jpg";
    dialog.SetFileName(L"C:\\\u0444.jpg");
    dialog.Filter = L"JPEG|*.jpg;*.jpeg";
    dialog.SetFilterIndex(2);
    dialog.SetInitialDir(L"C:\\Pics\\");
    dialog.Options.Include(ofAllowMultiSelect);
    dialog.Options.Exclude(ofEnableSizing);
    dialog.OptionsEx.Include(ofExNoPlacesBar);
    dialog.Title = L"Open";
    // The order of the entries is part of the comparison. A set that differs from its default is
    // written whole: ofHideReadOnly is listed though nothing here included it, while the excluded
    // ofEnableSizing is gone.
    const TStoredProperties expected = {
        {"Ctl3D", false},
        {"HelpContext", 12},
        {"DefaultExt", std::wstring(L"jpg")},
        {"FileName", std::wstring(L"C:\\\u0444.jpg")},
        {"Filter", std::wstring(L"JPEG|*.jpg;*.jpeg")},
        {"FilterIndex", 2},
        {"InitialDir", std::wstring(L"C:\\Pics")},
        {"Options", TIdentSet{"ofHideReadOnly", "ofAllowMultiSelect"}},
        {"OptionsEx", TIdentSet{"ofExNoPlacesBar"}},
        {"Title", std::wstring(L"Open")},
    };
    EXPECT_EQ(dialog.StoredProperties(), expected);

    // Reading the list into a new dialog and writing it again must give the same list, so every
    // kind of value here survives the round trip.
    TWideOpenDialog read;
    read.ReadStoredProperties(expected);
    EXPECT_EQ(read.StoredProperties(), expected);
}

TEST(StoredProperties, SkipsTheObsoleteFileEditStyleAndRefusesWhatItDoesNotKnow)
{
    TWideOpenDialog dialog;
    dialog.ReadStoredProperties({{"FileEditStyle", TIdent{"fsEdit"}}, {"Filter", std::wstring(L"JPEG|*.jpg")}});
    EXPECT_EQ(dialog.Filter, L"JPEG|*.jpg");
    EXPECT_EQ(dialog.StoredProperties(), (TStoredProperties{{"Filter", std::wstring(L"JPEG|*.jpg")}}));

    // Three different refusals: a property that does not exist, a known one holding a value of the
    // wrong type, and a set with an unknown member.
    EXPECT_THROW(dialog.ReadStoredProperties({{"Colour", 3}}), EReadError);
    EXPECT_THROW(dialog.ReadStoredProperties({{"FilterIndex", std::wstring(L"2")}}), EReadError);
    EXPECT_THROW(dialog.ReadStoredProperties({{"Options", TIdentSet{"ofNoSuchThing"}}}), EReadError);
}

// Kept outside the test because the replacement below is called through a plain function pointer
// and cannot capture anything.
std::wstring probedPattern;
// Stands in for the system's search: it notes the pattern and reports failure. The pattern is
// copied into a string, as the caller's buffer need not outlive the call.
HANDLE WINAPI FailingFindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW)
{
    probedPattern = pattern;
    return INVALID_HANDLE_VALUE;
}

TEST(WideApiUsable, FollowsASearchOfTheWindowsFolder)
{
    EXPECT_TRUE(TTestOpenDialog().WideApiUsable);

    const auto real = WideFindFirstFile;
    WideFindFirstFile = FailingFindFirstFile;
    // The dialog is created while the replacement is in place, and the real function is put back
    // before any check, so later tests do not inherit the failing one.
    const bool usable = TTestOpenDialog().WideApiUsable;
    WideFindFirstFile = real;
    EXPECT_FALSE(usable);

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(probedPattern, std::wstring(windows) + L"\\*.*");
}

}  // namespace
