// A folder of its own for a test, removed afterwards, and the means to put files in it and read
// them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        // A random part: two runs of the same tests at once must not share a folder.
        std::random_device random;
        const std::string name = "selkora-test-" + std::to_string(random()) + "-" + std::to_string(random());
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Path(const std::filesystem::path& name) const { return path_ / name; }

    std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const
    {
        const std::filesystem::path file = Path(name);
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }
    std::filesystem::path Write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const
    {
        return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    static std::vector<std::uint8_t> Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

namespace fixtures {

// A TempFolder for each test of a fixture.
class ScratchFolder : public ::testing::Test {
protected:
    std::filesystem::path Path(const std::filesystem::path& name) const { return scratch_.Path(name); }
    std::filesystem::path Write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const
    {
        return scratch_.Write(name, bytes);
    }
    static std::vector<std::uint8_t> Read(const std::filesystem::path& file) { return TempFolder::Read(file); }

    TempFolder scratch_;
    const std::filesystem::path& folder_ = scratch_.path();
};

}  // namespace fixtures
