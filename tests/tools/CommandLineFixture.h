// Command lines for the tool's parts in-process: words as the shell would give them, read as
// the tool reads its own.
#pragma once

#include "tools/options/CommandLine.h"

#include <sstream>
#include <string>
#include <vector>

// A command line split at its spaces (no quoting: the tests need none).
inline std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

inline SwitchesRead Switches(std::vector<std::string> words)
{
    words.insert(words.begin(), "selkora-cli");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

inline Options Combined(const std::string& line)
{
    return CombinedOptions(Switches(Words(line)));
}
