/*
 * Creates the folders that output files need and reports failures. make does the work and answers
 * a reason, while prepareFor and prepare turn that reason into a message on standard error and a
 * false result.
 */
#include "OutputFolder.h"

#include <runtime/FileSystem.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace plexa {

std::string OutputFolder::make(const std::string& folder)
{
    // The folder is empty for a bare file name, which lands in the working folder, so nothing has
    // to be made.
    if (folder.empty() || rt::FileSystem::isDirectory(folder))
        return {};
    const rt::FileSystem::Result made = rt::FileSystem::createDirectories(folder, 0777);
    return made ? std::string() : made.reason;
}

bool OutputFolder::prepareFor(const std::string& path)
{
    const std::string why = make(rt::FileSystem::parentFolder(path));
    if (why.empty())
        return true;
    std::fprintf(stderr, "plexa: %s: cannot make its folder: %s\n", path.c_str(), why.c_str());
    return false;
}

bool OutputFolder::prepare(const std::string& folder)
{
    const std::string why = make(folder);
    if (why.empty())
        return true;
    std::fprintf(stderr, "plexa: %s: cannot make the folder: %s\n", folder.c_str(), why.c_str());
    return false;
}

std::string OutputFolder::absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // Normalizing works on the text alone, without following symbolic links: "/a/x/../b" becomes
    // "/a/b". If the working folder cannot be determined, the path comes back unchanged.
    return error ? path : full.lexically_normal().string();
}

} // namespace plexa
