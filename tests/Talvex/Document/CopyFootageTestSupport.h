#pragma once

// Scratch folders and files for the media-copy tests.

#include <Talvex/Document/QVCopyFootageInfo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace copytest {

/// A fresh temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvcopy-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

/// `size` bytes of random content, different for each seed.
inline std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

/// Adds a record copying `source` to `destination` to `map`, sized from the source.
inline void addRecord(QVCopyFootageMap& map, const std::string& source, const std::string& destination)
{
    const KWURL sourceURL(KWString::fromUTF8(source));
    map.emplace(source, QVCopyFootageInfo(sourceURL, KWURL(KWString::fromUTF8(destination)), {},
                                          QVCopyFootageInfo::measureSource(sourceURL)));
}

} // namespace copytest
