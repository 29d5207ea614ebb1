#pragma once

#include <runtime/RuntimeExport.h>

#include <string>
#include <vector>

namespace rt {

/// How the program hands files to the desktop: showing them in the file
/// manager and opening them with their default application. Paths are only
/// ever passed on as arguments (as file URLs), never through a shell, so no
/// character of a path (spaces, quotes, a leading dash) changes what runs.
///
/// The process has one current workspace: an XdgWorkspace until another is
/// installed (tests install a RecordingWorkspace). Main thread only.
class RT_EXPORT Workspace {
public:
    virtual ~Workspace();

    /// Shows the files in the file manager, selected. Answers whether the
    /// desktop took the request; false for an empty list.
    virtual bool revealInFileManager(const std::vector<std::string>& paths) = 0;
    /// Opens the files with their default applications. Answers whether the
    /// desktop took every request; false for an empty list.
    virtual bool openWithDefaultApplication(const std::vector<std::string>& paths) = 0;
    /// Opens a web address in the default browser: only an "http://" or
    /// "https://" address without spaces or control characters is passed
    /// on (isWebAddress); anything else is refused (false).
    virtual bool openURL(const std::string& url);

    /// Whether `url` is an address openURL passes on.
    static bool isWebAddress(const std::string& url);

    /// The process's workspace; an XdgWorkspace until one is installed.
    static Workspace& current();
    /// Installs workspace (not owned; null goes back to the default).
    static void install(Workspace* workspace);

    /// The file URL of a path: absolute (a relative path is taken against
    /// the current folder), every byte outside the unreserved characters and
    /// "/" percent-encoded. It never begins with a dash.
    static std::string fileURL(const std::string& path);
};

/// The freedesktop workspace: the file manager's D-Bus interface
/// (org.freedesktop.FileManager1.ShowItems through dbus-send), else
/// xdg-open of each folder holding the files; xdg-open for each file to
/// open. Programs are started with an argument vector and waited for.
class RT_EXPORT XdgWorkspace : public Workspace {
public:
    bool revealInFileManager(const std::vector<std::string>& paths) override;
    bool openWithDefaultApplication(const std::vector<std::string>& paths) override;
    /// xdg-open with the address as its one argument.
    bool openURL(const std::string& url) override;

    /// The program runs a reveal tries, in order, until one succeeds.
    static std::vector<std::vector<std::string>> revealCommands(const std::vector<std::string>& paths);
    /// The program run to open one path.
    static std::vector<std::string> openCommand(const std::string& path);

protected:
    /// Runs argv[0] (looked up in PATH) with the arguments, without a shell,
    /// its output discarded; answers whether it exited with status 0.
    virtual bool run(const std::vector<std::string>& argv);
};

/// A workspace for tests: records every request and answers `answer`.
class RT_EXPORT RecordingWorkspace : public Workspace {
public:
    struct Call {
        enum class Kind { reveal, open, url };
        Kind kind;
        std::vector<std::string> paths;
    };

    bool revealInFileManager(const std::vector<std::string>& paths) override;
    bool openWithDefaultApplication(const std::vector<std::string>& paths) override;
    /// Records a web address that isWebAddress lets through.
    bool openURL(const std::string& url) override;

    std::vector<Call> calls;
    bool answer = true;
};

/// Installs a workspace for the lifetime of the scope, then puts the
/// previous one back.
class RT_EXPORT WorkspaceScope {
public:
    explicit WorkspaceScope(Workspace& workspace);
    ~WorkspaceScope();
    WorkspaceScope(const WorkspaceScope&) = delete;
    WorkspaceScope& operator=(const WorkspaceScope&) = delete;

private:
    Workspace* _previous;
};

} // namespace rt
