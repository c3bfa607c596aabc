// The text of selkora-cli --help, which the manual page is made from too.
#pragma once

extern const char* const usage_text;
