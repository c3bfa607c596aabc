// Names fit for messages, in both builds: UTF-8 out, controls escaped, bad text replaced.
#include "files/FileData.h"

#include <gtest/gtest.h>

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
