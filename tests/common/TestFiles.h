// Files and folders that a test makes for itself and removes afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder()
        : path_(fs::temp_directory_path() /
                ("selkora-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++)))
    {
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path file(const std::wstring& name, const std::string& content = "text") const
    {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};
