// Numbers and colours as the command line writes them. Each reader raises UsageError with the
// option's name and what is wrong with the value.
#pragma once

#include "engine/selection/BoxScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated whole numbers, each within [low, high].
std::vector<std::int64_t> ParseNumbers(const std::string& option, std::string_view text, std::int64_t low,
                                       std::int64_t high);
// Exactly `count` of them; `form` says how they are written, for the message.
std::vector<std::int64_t> ParseCount(const std::string& option, std::string_view text, std::size_t count,
                                     std::int64_t low, std::int64_t high, const char* form);
// A number with or without decimals, within [low, high]; `what` names it in the message.
double ParseDecimal(const std::string& option, std::string_view text, double low, double high, const char* what);
// An argument's text for a message, escaped as file names are, so that no control byte of it
// reaches the terminal.
std::string Printable(std::string_view text);
// #rrggbb, six hexadecimal digits.
std::optional<CentralColour> ParseHexColour(std::string_view text);
