// libFuzzer target: the tool's command line. The input is split into arguments at NUL bytes,
// after the program's name. A usage error is fine; crashes, library assertions, leaks and
// sanitizer reports are not.
#include "tools/options/CommandLine.h"
#include "tools/platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <getopt.h>

// The POSIX tool's own (its platform source holds main as well, which libFuzzer brings here).
std::filesystem::path platform::PathFromArgument(std::string_view argument)
{
    return std::filesystem::path(argument);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = {"selkora-cli"};
    arguments.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The tool parses once a process; getopt keeps a pointer into the last run's arguments
    // unless it starts again from nothing.
    optind = 0;
    char* none[] = {argv[0], nullptr};
    getopt(1, none, "");
    try {
        const Options options = CombinedOptions(ParseCommandLine(static_cast<int>(arguments.size()), argv.data()));
        for (const auto& file : {options.output, options.mask, options.preview})
            if (file) FormatOfOutput(options, *file);
    } catch (const UsageError&) {
    }
    return 0;
}
