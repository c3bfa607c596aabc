// Whole-file reading and safe whole-file writing for the JPEG layer and the tool. File names
// stay as the caller gave them (wide on Windows, bytes elsewhere) down to the system calls.
#pragma once

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Impossible d'ouvrir le fichier "<full path>". <system text>
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Impossible de créer le fichier "<full path>". <system text>
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// The file's content, start to end. On Windows the file is opened sharing read access only,
// so this fails while another program holds it open for writing. Raises EFOpenError.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` into a new file beside `path` and moves it over `path` only once every byte
// is stored, so an existing file is either replaced whole or left as it was. Raises
// EFCreateError naming `path`.
void WriteFileSafely(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A path as UTF-8 for messages; bytes that are not UTF-8 show as U+FFFD.
std::string DisplayName(const std::filesystem::path& path);
