// selkora-cli: Go, Filter and Save on photos from the command line, with the window's engine.
// It reads the switches, checks how they combine, plans the outputs, then runs the plan.
#include "base/Errors.h"
#include "files/FileData.h"
#include "tools/run/Batch.h"
#include "tools/options/CommandLine.h"
#include "tools/report/Console.h"
#include "tools/report/Messages.h"
#include "tools/platform/Interruptions.h"
#include "tools/run/Plan.h"
#include "tools/platform/Platform.h"
#include "tools/options/UsageText.h"

#include <iostream>

// Turns the command line into options and then a plan, and starts the batch only when both stand.
// Returns 0 after help or version text, 2 for a command line it turns down, 1 for a file error
// while planning or a failed interruption set-up, and otherwise what RunBatch returns.
int ToolMain(int argc, char** argv)
{
    // Declared outside the try block because RunBatch still needs both after it.
    Options options;
    Plan plan;
    try {
        SwitchesRead switches = ParseCommandLine(argc, argv);
        switch (switches.request) {
        // Help and version return before CombinedOptions, so switches that clash with each other
        // do not stop them.
        case Request::help:
            std::cout << UsageText();
            return 0;
        case Request::version:
            std::cout << program_name << " " << SELKORA_VERSION << "\n";
            return 0;
        case Request::run:
            break;
        }
        options = CombinedOptions(std::move(switches));
        plan = MakePlan(options, platform::OutputIsTerminal());
    } catch (const FirstContact& lines) {
        // Printed as it stands, without the program name or the hint at --help that a usage error
        // gets.
        std::cerr << lines.what();
        return 2;
    } catch (const UsageError& error) {
        std::cerr << program_name << ": " << error.what() << "\nTry '" << program_name
                  << " --help' for more information.\n";
        return 2;
    } catch (const EFileError& error) {
        std::cerr << program_name << ": " << Sentence(FailureText(error)) << "\n";
        return 1;
    }
    try {
        HandleInterruptions();
    } catch (const Exception& error) {
        std::cerr << program_name << ": " << Sentence(error.what()) << "\n";
        return 1;
    }
    // Neither try block covers this call, so the handlers above do not turn its exceptions into
    // messages.
    return RunBatch(options, plan);
}
