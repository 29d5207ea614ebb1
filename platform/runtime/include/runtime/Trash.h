#pragma once

#include <runtime/FileSystem.h>
#include <runtime/RuntimeExport.h>

#include <string>
#include <vector>

namespace rt {

/// Where files go when the user deletes them: the desktop's Trash, from
/// which the file manager can put them back.
///
/// The process has one current trash: a FreedesktopTrash until another is
/// installed (tests install a RecordingTrash or a FreedesktopTrash on a
/// scratch folder). FileSystem::moveToTrash goes through it. Any thread may
/// call it, but installing is done while nothing is being trashed.
class RT_EXPORT Trash {
public:
    virtual ~Trash();

    /// Moves the file, folder or link at `path` (the last component is
    /// never followed) into the Trash. On success `trashedPath`, when
    /// given, receives where it now lies.
    virtual FileSystem::Result moveToTrash(const std::string& path, std::string* trashedPath) = 0;

    /// The process's trash; a FreedesktopTrash until one is installed.
    static Trash& current();
    /// Installs trash (not owned; null goes back to the default).
    static void install(Trash* trash);
};

/// The freedesktop.org Trash. A file on the same file system as the home
/// trash ($XDG_DATA_HOME/Trash, made with mode 0700 when missing) goes to
/// its "files" folder; a file on another mount goes to "$topdir/.Trash-$uid"
/// of that mount. Beside it, "info/<name>.trashinfo" records the original
/// path (percent-encoded; relative to the top folder on other mounts) and
/// the deletion time. A name already in the Trash gets a number: "a.txt",
/// "a.2.txt", "a.3.txt" and so on; the info file is created exclusively
/// first, so two processes never take one name. A move that fails removes
/// its info file again and leaves the file where it was.
class RT_EXPORT FreedesktopTrash : public Trash {
public:
    /// The home trash at `homeTrash`; empty: $XDG_DATA_HOME/Trash read at
    /// each call.
    explicit FreedesktopTrash(std::string homeTrash = std::string());

    FileSystem::Result moveToTrash(const std::string& path, std::string* trashedPath) override;

    /// The home trash folder this trash uses now.
    std::string homeTrashFolder() const;
    /// The text of an info file for `originalPath` deleted at `date`
    /// ("YYYY-MM-DDThh:mm:ss", local time).
    static std::string infoText(const std::string& originalPath, const std::string& date);
    /// The name to try for the n-th candidate (n from 1) of `name`.
    static std::string candidateName(const std::string& name, int n);

private:
    std::string _homeTrash;
};

/// A trash for tests: records every path it is given, answers `answer`, and
/// moves nothing.
class RT_EXPORT RecordingTrash : public Trash {
public:
    FileSystem::Result moveToTrash(const std::string& path, std::string* trashedPath) override;

    std::vector<std::string> paths;
    bool answer = true;
};

/// Installs a trash for the lifetime of the scope, then puts the previous
/// one back.
class RT_EXPORT TrashScope {
public:
    explicit TrashScope(Trash& trash);
    ~TrashScope();
    TrashScope(const TrashScope&) = delete;
    TrashScope& operator=(const TrashScope&) = delete;

private:
    Trash* _previous;
};

} // namespace rt
