// The text of selkora-cli --help, made from the table of options; the manual page is made from it.
#pragma once

#include <string>

std::string UsageText();
