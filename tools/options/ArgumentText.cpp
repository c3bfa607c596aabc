/*
 * Reads numbers and colours from option values with std::from_chars, which ignores the locale and
 * skips no leading spaces. Each reader also checks that the whole text was consumed, so trailing
 * characters are refused instead of dropped. The number readers raise UsageError, quoting bad text
 * through Printable, while the colour reader returns nothing and leaves the error to its caller.
 */
#include "tools/options/ArgumentText.h"

#include "files/FileData.h"
#include "tools/options/UsageError.h"
#include "tools/platform/Platform.h"

#include <algorithm>
#include <charconv>

std::vector<std::int64_t> ParseNumbers(const std::string& option, std::string_view text, std::int64_t low,
                                       std::int64_t high)
{
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    for (;;) {
        // Without a further comma the piece runs to the end, which also ends the loop. "10,20"
        // gives 10, then 20; "5," leaves an empty last piece and is refused.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece = text.substr(start, comma - start);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // A number too large for 64 bits sets the error code too, and so gets this message, not
        // the range one.
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
            throw UsageError(option + ": '" + Printable(piece) + "' is not a whole number");
        if (value < low || value > high) {
            throw UsageError(option + ": " + std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                             std::to_string(high));
        }
        numbers.push_back(value);
        if (comma == text.size()) return numbers;
        start = comma + 1;
    }
}

std::vector<std::int64_t> ParseCount(const std::string& option, std::string_view text, std::size_t count,
                                     std::int64_t low, std::int64_t high, const char* form)
{
    std::vector<std::int64_t> numbers = ParseNumbers(option, text, low, high);
    if (numbers.size() != count) throw UsageError(option + " takes " + form);
    return numbers;
}

double ParseDecimal(const std::string& option, std::string_view text, double low, double high, const char* what)
{
    double value = 0;
    // The fixed format takes no exponent: "1e3" stops at the 'e' and is refused below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    const std::string named = option + ": " + (*what ? std::string(what) + " " : "");
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError(named + "'" + Printable(text) + "' is not a number");
    // Written as a negation so that "nan", which from_chars accepts, fails as well: every
    // comparison with it is false.
    if (!(value >= low && value <= high)) {
        throw UsageError(named + Printable(text) + " is outside " + std::to_string(static_cast<int>(low)) + ".." +
                         std::to_string(static_cast<int>(high)));
    }
    return value;
}

std::string Printable(std::string_view text)
{
    return DisplayName(platform::PathFromArgument(text));
}

std::optional<CentralColour> ParseHexColour(std::string_view text)
{
    // The length is checked first because from_chars would accept fewer digits. "#ff8000" gives
    // 255, 128 and 0.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return CentralColour{static_cast<std::int32_t>(value >> 16), static_cast<std::int32_t>((value >> 8) & 255),
                         static_cast<std::int32_t>(value & 255)};
}
