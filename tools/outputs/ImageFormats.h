// The image formats the tool writes, told by the file name's extension, as users name them.
#pragma once

#include <filesystem>
#include <optional>

enum class OutputFormat { jpeg, png, webp };

// A file to write, or the standard output ("-"), and its format.
struct OutputFile {
    std::filesystem::path path;
    OutputFormat format = OutputFormat::jpeg;
};

// .jpg and .jpeg are JPEG, .png is PNG, .webp is WebP, in any case; anything else is no known
// format.
std::optional<OutputFormat> FormatOfName(const std::filesystem::path& file);

inline bool IsJpegName(const std::filesystem::path& file)
{
    return FormatOfName(file) == OutputFormat::jpeg;
}

// "-" in place of a file name: the standard input, or output, as common tools take it. A file of
// that name is "./-".
inline bool IsStandardStream(const std::filesystem::path& file)
{
    return file == "-";
}
