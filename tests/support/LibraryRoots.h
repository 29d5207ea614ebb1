#pragma once

// The four library root folders of the process, pointed elsewhere for one
// test and put back when the object goes.

#include <Talvex/Library/QVLibraryEntry.h>

#include <filesystem>
#include <string>

namespace plexatest {

class LibraryRoots {
public:
    /// Keeps the four roots as they stand.
    LibraryRoots()
        : _saved{QVLibraryEntry::kUserRootPath, QVLibraryEntry::kPreTollanUserRootPath,
                 QVLibraryEntry::kGlobalRootPath, QVLibraryEntry::kAppBundleRootPath}
    {
    }
    /// Keeps the four roots and points them at `base`'s "user", "legacy",
    /// "global" and "bundle" folders (the layout of the library fixture).
    explicit LibraryRoots(const std::string& base) : LibraryRoots() { pointAt(base); }
    ~LibraryRoots()
    {
        QVLibraryEntry::kUserRootPath = _saved[0];
        QVLibraryEntry::kPreTollanUserRootPath = _saved[1];
        QVLibraryEntry::kGlobalRootPath = _saved[2];
        QVLibraryEntry::kAppBundleRootPath = _saved[3];
    }
    LibraryRoots(const LibraryRoots&) = delete;
    LibraryRoots& operator=(const LibraryRoots&) = delete;

    static void pointAt(const std::string& base)
    {
        QVLibraryEntry::kUserRootPath = base + "/user/";
        QVLibraryEntry::kPreTollanUserRootPath = base + "/legacy/";
        QVLibraryEntry::kGlobalRootPath = base + "/global/";
        QVLibraryEntry::kAppBundleRootPath = base + "/bundle/";
    }
    /// Copies the library fixture (tests/data/library) into `folder`, so that
    /// a test may write into it, and points the roots at the copy.
    static void copyFixtureTo(const std::string& folder)
    {
        std::filesystem::copy(std::string(PLEXA_TEST_DATA_DIR) + "/library", folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks);
        pointAt(folder);
    }

private:
    std::string _saved[4];
};

} // namespace plexatest
