/*
 * Keeps one video path in an XML property list inside a given folder and reads it back. Reading
 * yields an empty string when the file is absent, too large, unparsable or lacks a string under
 * the key. Writing goes to a temporary file that is then renamed over the real one, so a reader
 * does not meet a half-written file.
 */
#include <reelbase/RBShareStatus.h>

#include <runtime/PropertyList.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kLastVideoPathKey = "lastVideoPath";
constexpr std::size_t kLargestStatusFile = 1u << 20;

} // namespace

RBShareStatus::RBShareStatus(std::string folder) : _folder(std::move(folder)) {}

std::string RBShareStatus::fetchLastVideoPath() const
{
    const std::filesystem::path file = std::filesystem::path(_folder) / kFileName;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Checked before loading, so a file reported as larger than 1 MiB (1 << 20 = 1,048,576 bytes)
    // is not read into memory.
    if (error || size > kLargestStatusFile)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    rt::PropertyList list;
    if (!rt::PropertyList::readXML(text.str(), list) || !list.isDictionary())
        return {};
    const auto& dictionary = list.dictionary();
    const auto found = dictionary.find(kLastVideoPathKey);
    if (found == dictionary.end() || found->second.type() != rt::PropertyList::Type::String)
        return {};
    return found->second.string();
}

bool RBShareStatus::recordVideoPath(const std::string& path) const
{
    std::error_code error;
    // The error is not examined here: if the folder cannot be made, writing the temporary file
    // fails and the flush check returns false.
    std::filesystem::create_directories(_folder, error);
    // Built from nothing, so any other keys in an existing file are dropped.
    rt::PropertyList::Dictionary dictionary;
    dictionary[kLastVideoPathKey] = rt::PropertyList(path);
    std::string xml;
    if (!rt::PropertyList::writeXML(rt::PropertyList(std::move(dictionary)), xml))
        return false;
    const std::filesystem::path file = std::filesystem::path(_folder) / kFileName;
    // It sits in the same folder because a rename cannot cross filesystems, and the process ID
    // keeps two processes off the same temporary file.
    const std::filesystem::path temporary =
        std::filesystem::path(_folder) / ("." + std::string(kFileName) + "." + std::to_string(::getpid()));
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << xml;
        if (!out.flush()) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool RBShareStatus::isVideoPathLocal(const std::string& path)
{
    if (path.empty())
        return false;
    if (path.front() == '/')
        return true;
    // With position 0, rfind matches only at the very start. A relative path such as "clips/a.mov"
    // is not local.
    return path.rfind("file://", 0) == 0;
}
