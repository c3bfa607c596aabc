/*
 * Tells the output format from the last extension of a file name alone, without opening the file.
 */
#include "tools/outputs/ImageFormats.h"

#include "files/FileData.h"

#include <algorithm>
#include <cctype>
#include <string>

std::optional<OutputFormat> FormatOfName(const std::filesystem::path& file)
{
    std::string extension = DisplayName(file.extension());
    // Taking each character as unsigned matters: tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpg" || extension == ".jpeg") return OutputFormat::jpeg;
    if (extension == ".png") return OutputFormat::png;
    if (extension == ".webp") return OutputFormat::webp;
    return std::nullopt;
}
