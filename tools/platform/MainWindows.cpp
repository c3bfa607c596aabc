// The system's entry into the tool, apart from the rest so that tests can link the tool's parts.
#include "tools/platform/Platform.h"

// The command prompt hands over *.jpg as it stands; the C runtime expands it, as a POSIX shell
// would, before wmain (a quoted argument stays as it is).
extern "C" {
int _dowildcard = -1;
}

int wmain(int argc, wchar_t** argv)
{
    return platform::RunWithWideArguments(argc, argv, ToolMain);
}
