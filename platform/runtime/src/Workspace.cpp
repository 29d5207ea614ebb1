/*
 * Reveals files in a file manager and opens files and web addresses through whichever workspace is
 * current. The XDG workspace turns each request into argument lists and runs them as child
 * processes, judging success by exit status. The recording workspace starts nothing: it notes the
 * call and gives its preset answer. A scope swaps the installed pointer and later restores the
 * former one, so nested scopes must end in reverse order.
 */
#include <runtime/Workspace.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

extern char** environ;

namespace rt {

namespace {

// Borrowed, not owned: a workspace must outlive the time it is installed. Null selects the default
// workspace.
Workspace* gInstalled = nullptr;

XdgWorkspace& defaultWorkspace()
{
    static XdgWorkspace workspace;
    return workspace;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Works on the text alone after prefixing the current directory: "." and ".." are folded without
// resolving symbolic links, and the path need not exist. On error the input comes back unchanged.
std::string absolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

} // namespace

Workspace::~Workspace() = default;

Workspace& Workspace::current()
{
    return gInstalled ? *gInstalled : defaultWorkspace();
}

void Workspace::install(Workspace* workspace)
{
    gInstalled = workspace;
}

std::string Workspace::fileURL(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolutePath(path)) {
        if (isUnreserved(c) || c == '/') {
            url += char(c);
        } else {
            url += '%';
            // The unsigned byte keeps both indexes within 0 to 15: a space (0x20) becomes %20, and
            // a UTF-8 é (C3 A9) becomes %C3%A9.
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

// ---- The freedesktop workspace --------------------------------------------------

std::vector<std::vector<std::string>> XdgWorkspace::revealCommands(const std::vector<std::string>& paths)
{
    // Order matters to revealInFileManager: the first command covers all paths, the rest are the
    // fallback, one per folder.
    std::vector<std::vector<std::string>> commands;
    if (paths.empty())
        return commands;
    // dbus-send separates array items with commas: the URLs hold none, as
    // fileURL encodes them.
    std::string items = "array:string:";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i)
            items += ',';
        items += fileURL(paths[i]);
    }
    // Asking for the reply makes dbus-send wait, up to 5000 ms, so a failed call shows in its exit
    // status and the fallback can run.
    commands.push_back({"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                        "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
                        "org.freedesktop.FileManager1.ShowItems", items, "string:"});
    // Without a file manager service: open each folder that holds a file.
    std::set<std::string> seen;
    // Keeps the order of first appearance while the set drops repeats: /a/x, /b/y, /a/z give /a,
    // then /b.
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        const std::string folder = std::filesystem::path(absolutePath(path)).parent_path().string();
        if (seen.insert(folder).second)
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        commands.push_back(openCommand(folder));
    return commands;
}

bool Workspace::openURL(const std::string&) { return false; }

bool Workspace::isWebAddress(const std::string& url)
{
    const bool http = url.rfind("http://", 0) == 0 && url.size() > 7;
    const bool https = url.rfind("https://", 0) == 0 && url.size() > 8;
    if (!http && !https)
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;
    return true;
}

bool XdgWorkspace::openURL(const std::string& url)
{
    if (!isWebAddress(url))
        return false;
    return run({"xdg-open", url});
}

bool RecordingWorkspace::openURL(const std::string& url)
{
    if (!isWebAddress(url))
        return false;
    calls.push_back({Call::Kind::url, {url}});
    return answer;
}

std::vector<std::string> XdgWorkspace::openCommand(const std::string& path)
{
    return {"xdg-open", fileURL(path)};
}

bool XdgWorkspace::revealInFileManager(const std::vector<std::string>& paths)
{
    const std::vector<std::vector<std::string>> commands = revealCommands(paths);
    if (commands.empty())
        return false;
    // Success here ends the request; the folder commands run only after a failure.
    if (run(commands.front()))
        return true;
    bool all = true;
    for (std::size_t i = 1; i < commands.size(); ++i)
        all = run(commands[i]) && all;
    return all;
}

bool XdgWorkspace::openWithDefaultApplication(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    // run stands before && below so that one failure does not skip the remaining paths.
    bool all = true;
    for (const std::string& path : paths)
        all = run(openCommand(path)) && all;
    return all;
}

// Blocks until the child exits. The program is looked up in PATH and no shell is involved, so
// arguments need no quoting.
bool XdgWorkspace::run(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Recording --------------------------------------------------------------------

bool RecordingWorkspace::revealInFileManager(const std::vector<std::string>& paths)
{
    // Recorded even when paths is empty and the result is false; openURL, by contrast, records
    // only addresses it accepts.
    calls.push_back({Call::Kind::reveal, paths});
    return answer && !paths.empty();
}

bool RecordingWorkspace::openWithDefaultApplication(const std::vector<std::string>& paths)
{
    calls.push_back({Call::Kind::open, paths});
    return answer && !paths.empty();
}

WorkspaceScope::WorkspaceScope(Workspace& workspace) : _previous(gInstalled)
{
    Workspace::install(&workspace);
}

WorkspaceScope::~WorkspaceScope()
{
    Workspace::install(_previous);
}

} // namespace rt
