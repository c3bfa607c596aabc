// Names fit for messages, in both builds: UTF-8 out, controls escaped, bad text replaced; and
// what tells an open file from another.
#include "files/FileData.h"
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace fs = std::filesystem;

TEST(DisplayName, EscapesControlsAndReplacesWhatIsNotText)
{
    // The name as the system holds it, and what a message shows of it.
    const struct {
        fs::path::string_type name;
        std::string shown;
    } cases[] = {
#ifdef _WIN32
        {L"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {L"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {L"next\x0085line", "next\\xc2\\x85line"},                // a C1 control
        {L"фото \xd83d\xdcf7.jpg", "фото \xF0\x9F\x93\xB7.jpg"},  // outside the basic plane
        {L"half \xd83d.jpg", "half \xEF\xBF\xBD.jpg"},            // a lone surrogate
#else
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"next\xC2\x85line", "next\\xc2\\x85line"},
        {"фото \xF0\x9F\x93\xB7.jpg", "фото \xF0\x9F\x93\xB7.jpg"},
        {"latin1 \xE9t\xE9.jpg", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD.jpg"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayName(fs::path(c.name)), c.shown);
}

class FileReaderTest : public fixtures::ScratchFolder {};

TEST_F(FileReaderTest, TheStampTellsFilesApartAndAFileFromItselfRewritten)
{
    const fs::path photo = Write("photo.jpg", {1, 2, 3});
    const FileReader reader(photo);
    EXPECT_EQ(reader.Stamp().size, 3u);
    EXPECT_EQ(reader.StampNow(), reader.Stamp());
    EXPECT_EQ(FileReader(photo).Stamp(), reader.Stamp());
    const FileStamp other = FileReader(Write("other.jpg", {1, 2, 3})).Stamp();
    EXPECT_NE(std::pair(other.volume, other.index), std::pair(reader.Stamp().volume, reader.Stamp().index));
#ifndef _WIN32  // where a file open for reading cannot be written
    Write("photo.jpg", {1, 2, 3, 4});
    EXPECT_EQ(reader.StampNow().size, 4u);
    EXPECT_NE(reader.StampNow(), reader.Stamp());
#endif
}
