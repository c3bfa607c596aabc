// UTF-8, the text of every exception and of the tool's output, to and from UTF-16, the text of
// every Windows call. Windows names may hold unpaired surrogates, which UTF-8 cannot: a message
// shows each as U+FFFD, while the tool, which must find the file again by the name it was given,
// keeps it in WTF-8, as the three bytes it would have if it were a character.
#pragma once

#include <string>
#include <string_view>

enum class LoneSurrogates { Replaced, Kept };

std::string WideToUtf8(std::wstring_view text, LoneSurrogates lone = LoneSurrogates::Replaced);

// UTF-8, or WTF-8, to UTF-16; each byte that starts no character becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
