#include "tools/outputs/ImageFormats.h"

#include "files/FileData.h"

#include <algorithm>
#include <cctype>
#include <string>

std::optional<ImageFormat> FormatOfName(const std::filesystem::path& file)
{
    std::string extension = DisplayName(file.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::jpeg;
    if (extension == ".png") return ImageFormat::png;
    return std::nullopt;
}
