// The system's entry into the tool, apart from the rest so that tests can link the tool's parts.
#include "tools/platform/Platform.h"

int main(int argc, char** argv)
{
    return ToolMain(argc, argv);
}
