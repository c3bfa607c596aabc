/*
 * Tests the Windows helpers against the real system: file search, version strings, the registry
 * and conversion between UTF-16 and UTF-8. The file tests create what they look for in a
 * TempFolder and switch the global UnicodeApiAvailable to go through both the wide and the ANSI
 * calls. That flag is shared by the whole process, so a test that changes it sets it back. The
 * conversion tests are tables of pairs and touch nothing outside memory.
 */
#include "tests/common/TempFolder.h"
#include "windows/U_DabrinUtils.h"
#include "windows/U_UnicodeUtils.h"
#include "windows/WideText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Turns a path such as /opt/a.exe into Z:\opt\a.exe, with drive Z: standing for the root folder.
std::wstring WindowsPath(const char* unix_path)
{
    std::wstring path = L"Z:" + AnsiToWide(unix_path);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Runs the body with the wide or the ANSI forms, and puts the start-up answer back.
template <typename Body>
void WithUnicodeApi(bool available, Body body)
{
    const bool before = UnicodeApiAvailable;
    UnicodeApiAvailable = available;
    body();
    UnicodeApiAvailable = before;
}

}  // namespace

TEST(UnicodeUtils, StartUpTestFindsTheWideSearchWorkingAndRunsOnce)
{
    InitUnicodeUtils();
    EXPECT_TRUE(UnicodeApiAvailable);
    // Set by hand to the opposite of what the test found: if the second call probed again, the
    // flag would turn true and show it.
    UnicodeApiAvailable = false;
    InitUnicodeUtils();  // a repeated request does nothing
    EXPECT_FALSE(UnicodeApiAvailable);
    UnicodeApiAvailable = true;
}

TEST(UnicodeUtils, WideFileExistsSaysFileNotFolderInBothForms)
{
    InitUnicodeUtils();
    const TempFolder folder;
    const fs::path plain = folder.Write(L"plain.txt", "text");
    const fs::path hidden = folder.Write(L"hidden.txt", "text");
    // Hidden and system files must be found too; a search that filtered on attributes would miss
    // this one.
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    fs::create_directory(folder.path() / L"sub");
    for (const bool wide : {true, false}) {
        WithUnicodeApi(wide, [&] {
            EXPECT_TRUE(WideFileExists(plain.wstring())) << wide;
            EXPECT_TRUE(WideFileExists(hidden.wstring())) << wide;
            EXPECT_FALSE(WideFileExists((folder.path() / L"sub").wstring())) << wide;
            EXPECT_FALSE(WideFileExists(folder.path().wstring())) << wide;
            EXPECT_FALSE(WideFileExists((folder.path() / L"missing.txt").wstring())) << wide;
            EXPECT_FALSE(WideFileExists(L"")) << wide;
            // Wildcards: the first match decides.
            EXPECT_TRUE(WideFileExists((folder.path() / L"p*.txt").wstring())) << wide;
            // The folder "sub" is the one match for s*, and a folder does not count as a file.
            EXPECT_FALSE(WideFileExists((folder.path() / L"s*").wstring())) << wide;
        });
    }
}

TEST(UnicodeUtils, AnsiFormSearchesTheConvertedName)
{
    InitUnicodeUtils();
    const TempFolder folder;
    folder.Write(L"x.txt", "text");
    // A character that no Western ANSI code page holds: only the wide form sees the real name.
    const std::wstring name = (folder.path() / L"\u4e2d.txt").wstring();
    const std::string converted = WideToAnsi(name);
    // The round trip gives the same name back where the code page has the character; no "?" then
    // arises and the rest of the test would have nothing to show.
    if (AnsiToWide(converted) == name) GTEST_SKIP() << "the ANSI code page holds the name";
    WithUnicodeApi(true, [&] { EXPECT_FALSE(WideFileExists(name)); });
    // Converted, the character becomes the default character "?", a wildcard that finds x.txt.
    ASSERT_NE(converted.find('?'), std::string::npos);
    // The search is now for "?.txt", and "?" stands for any one character, so x.txt answers for a
    // file that does not exist.
    WithUnicodeApi(false, [&] { EXPECT_TRUE(WideFileExists(name)); });
}

TEST(DabrinUtils, GetVersionString)
{
    InitUnicodeUtils();
    const TempFolder folder;
    wchar_t self[MAX_PATH];
    // The test program itself serves as a file with a known version resource.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path text = folder.Write(L"readme.txt", "no version here");

    EXPECT_EQ(GetVersionString(self), L"10.2.300.4000");
    // The empty wide literal joins the macro's text at compile time and makes the whole literal
    // wide, so SELKORA_VERSION has to be a string literal.
    EXPECT_EQ(GetVersionString(WindowsPath(SELKORA_EXE)), L"" SELKORA_VERSION);
    EXPECT_EQ(GetVersionString(folder.path().wstring()), L"File not found");
    EXPECT_EQ(GetVersionString((folder.path() / L"missing.exe").wstring()), L"File not found");
    // The file exists but has no version resource, which gives a different message from a missing
    // file.
    EXPECT_EQ(GetVersionString(text.wstring()), L"Unable to retrieve file version info");
    DWORD handle = 0;
    EXPECT_EQ(WideGetFileVersionInfoSize(text.c_str(), &handle), 0u);
    WithUnicodeApi(false, [&] { EXPECT_EQ(GetVersionString(self), L"10.2.300.4000"); });
}

namespace {

std::wstring RegisteredValue(const std::wstring& name)
{
    wchar_t data[1024] = {};
    // RegGetValueW takes and returns the size in bytes, not characters: a stored "ab" comes back
    // as 6, its zero included.
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, RegistrationKey, name.c_str(), RRF_RT_ANY, &type, data, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (wcslen(data) + 1) * sizeof(wchar_t));  // stored with its terminating zero
    return data;
}

}  // namespace

TEST(DabrinUtils, RegisterExePathReplacesTheValue)
{
    RegisterExePath(L"SelkoraTest", L"C:\\first\\selkora.exe");
    RegisterExePath(L"SelkoraTest", L"C:\\second\\s\u00e9lkora.exe");
    // The accented letter also shows that the path is stored without loss.
    EXPECT_EQ(RegisteredValue(L"SelkoraTest"), L"C:\\second\\s\u00e9lkora.exe");
    // The registry outlives the test run, so the value is removed again.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, RegistrationKey, L"SelkoraTest");
}

TEST(DabrinUtils, AValueThatCannotBeWrittenRaises)
{
    // The registry takes value names of up to 16383 characters.
    const std::wstring name(20000, L'n');
    try {
        RegisterExePath(name, L"C:\\selkora.exe");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        // The message holds the whole name, all 20000 characters, converted to UTF-8.
        EXPECT_EQ(std::string(e.what()), "Echec à la définition des données pour '" + WideToUtf8(name) + "'");
    }
}

TEST(WideText, Utf8AndUtf16BothWays)
{
    // The text with a zero inside is built with its length, 3 + 1 + 6 = 10, because a plain
    // literal would end at the zero. None of these texts has a lone surrogate, so both modes must
    // give the same bytes.
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"s\u00e9lkora \u0444\u043e\u0442\u043e", "s\xC3\xA9lkora \xD1\x84\xD0\xBE\xD1\x82\xD0\xBE"},
        {L"\xd83d\xdcf7", "\xF0\x9F\x93\xB7"},  // outside the basic plane
        {std::wstring(L"nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(WideToUtf8(c.wide, LoneSurrogates::Kept), c.utf8);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
}

TEST(WideText, LoneSurrogatesAreReplacedForMessagesAndKeptForNames)
{
    // U+FFFD is EF BF BD in UTF-8. Kept, a surrogate is written as three bytes like any other unit
    // of its size: D83D becomes ED A0 BD.
    const struct {
        std::wstring wide;
        std::string replaced, kept;
    } cases[] = {
        {L"a\xd83d.jpg", "a\xEF\xBF\xBD.jpg", "a\xED\xA0\xBD.jpg"},                 // a high surrogate alone
        {L"\xdcf7", "\xEF\xBF\xBD", "\xED\xB3\xB7"},                                // a low one alone
        {L"\xdcf7\xd83d", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB3\xB7\xED\xA0\xBD"},  // in the wrong order
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(c.wide), c.replaced);
        EXPECT_EQ(WideToUtf8(c.wide, LoneSurrogates::Kept), c.kept);
        // Utf8ToWide has to accept those three-byte surrogates, or a kept name would not lead back
        // to its file.
        EXPECT_EQ(Utf8ToWide(c.kept), c.wide);  // the way there and back
    }
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // One U+FFFD stands for each bad byte, not for each bad sequence: E2 82 cut short gives two,
    // F4 90 80 80 gives four. A good byte after a bad one survives, as the "t" after E9 does.
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"latin1 \xE9t\xE9", L"latin1 \xfffdt\xfffd"},
        {"cut \xE2\x82", L"cut \xfffd\xfffd"},
        {"overlong \xC0\xAF \xE0\x80\x80", L"overlong \xfffd\xfffd \xfffd\xfffd\xfffd"},
        {"past U+10FFFF \xF4\x90\x80\x80", L"past U+10FFFF \xfffd\xfffd\xfffd\xfffd"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
}
