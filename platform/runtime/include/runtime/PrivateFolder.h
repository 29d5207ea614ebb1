#pragma once

#include <runtime/RuntimeExport.h>

#include <memory>
#include <string>
#include <vector>

namespace rt {

/// A folder of one process's own, "PREFIX-XXXXXX" under a base folder
/// (mode 0700), held locked (flock) while it lives and removed with what it
/// holds when it goes. A process that was killed leaves its folder behind,
/// unlocked: `make` first removes the folders of the same prefix under the
/// same base that such processes left.
class RT_EXPORT PrivateFolder {
public:
    /// A new folder under base (after removing the stale ones, whose paths go
    /// to `removed` when given); null, with a logged reason, when it cannot
    /// be made.
    static std::unique_ptr<PrivateFolder> make(const std::string& base, const std::string& prefix,
                                               std::vector<std::string>* removed = nullptr);
    /// Removes the folders under base named PREFIX- and six letters or
    /// digits that another run left: real folders (never a link) owned by
    /// this user, that no living process holds locked and that nothing has
    /// changed for a second. A folder being made is locked under a hidden
    /// name before it takes its own, so it is never among them. What is
    /// inside goes too, never following a link. Answers the paths removed.
    static std::vector<std::string> removeStale(const std::string& base, const std::string& prefix);

    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return _path; }
    /// Removes the folder now (the destructor then does nothing).
    void remove();

private:
    PrivateFolder(std::string base, std::string path, int lock);

    std::string _base;
    std::string _path;
    int _lock = -1;
};

} // namespace rt
