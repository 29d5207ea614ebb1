/*
 * Works out where the application keeps its data, settings, caches, shared content, videos and
 * temporary files. Paths come from the XDG variables, with fixed folders as the fallback, and the
 * application folder is then added where it applies. These paths are only composed, not created;
 * the temporary folder is the exception, being created and checked for owner and permissions
 * before it is returned. Nothing is cached, so a changed environment shows in the next call.
 */
#include <runtime/Locations.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {
namespace {

// An XDG variable counts only when set to an absolute path.
std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return value;
}

// With XDG_CACHE_HOME set to "/c" the result is "/c". When the variable is unset, empty or
// relative, it is ".cache" below the home folder.
std::string baseFolder(const char* variable, const char* fallbackBelowHome)
{
    std::string value = absoluteVariable(variable);
    if (!value.empty())
        return value;
    return FileSystem::join(Locations::homeFolder(), fallbackBelowHome);
}

// An empty subfolder stands for the application's own folder.
std::string appFolder(const std::string& base, const std::string& subfolder)
{
    const std::string folder = FileSystem::join(base, Locations::kApplicationFolder);
    return subfolder.empty() ? folder : FileSystem::join(folder, subfolder);
}

// The XDG_VIDEOS_DIR value of a user-dirs.dirs text, with "$HOME" expanded;
// empty when absent or in a form other than "$HOME/..." or "/...".
std::string videosFromUserDirs(const std::string& text, const std::string& home)
{
    // Holds the last usable assignment so far. A later line that is malformed or cannot be
    // expanded does not clear it.
    std::string found;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        // Moved on before the checks, so that a continue below goes to the next line and does not
        // repeat this one.
        lineStart = lineEnd + 1;

        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#')
            continue;
        static const std::string kKey = "XDG_VIDEOS_DIR";
        // Compares a prefix only. A longer name such as XDG_VIDEOS_DIR_OLD passes here and is
        // dropped by the next check, which finds "_" where "=" must be.
        if (line.compare(p, kKey.size(), kKey) != 0)
            continue;
        p = line.find_first_not_of(" \t", p + kKey.size());
        if (p == std::string::npos || line[p] != '=')
            continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || line[p] != '"')
            continue;
        // The quoted value, escapes kept for now.
        std::string raw;
        bool closed = false;
        for (std::size_t i = p + 1; i < line.size(); ++i) {
            // Copies the backslash with the character after it, so an escaped quote does not end
            // the value and an escaped "$" can still be told from a bare one later.
            if (line[i] == '\\' && i + 1 < line.size()) {
                raw += line[i];
                raw += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                raw += line[i];
            }
        }
        if (!closed)
            continue;

        std::string prefix;
        std::string rest;
        // The name must end right after HOME, so "$HOMER/x" is refused. With home "/home/a", the
        // value "$HOME/Clips" splits into "/home/a" and "/Clips".
        if (raw.compare(0, 5, "$HOME") == 0 && (raw.size() == 5 || raw[5] == '/')) {
            prefix = home;
            rest = raw.substr(5);
        } else if (!raw.empty() && raw[0] == '/') {
            rest = raw;
        } else {
            continue; // relative, or another variable: not ours to expand
        }
        // The home folder is taken as it is. Only rest is unescaped, so a backslash or "$" in the
        // home path survives.
        std::string value = prefix;
        bool usable = true;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // Drops the backslash and keeps the next character: "/a\$b" becomes "/a$b", while
            // "/a$b" makes the line unusable.
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (rest[i] == '$') {
                usable = false; // a further variable we do not expand
                break;
            } else {
                value += rest[i];
            }
        }
        if (usable && !value.empty())
            found = value; // the shell semantics of the file: the last one wins
    }
    return found;
}

// The runtime folder the session manager made: ours and private, or empty.
std::string usableRuntimeFolder()
{
    const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (runtime.empty())
        return {};
    struct stat st {};
    // The last test refuses permission bits for group or others: 0700 & 077 is 0, but 0750 & 077
    // is 050.
    if (::stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return runtime;
}

} // namespace

// Tries HOME, then the password entry of the effective user, then "/". A relative HOME counts as
// unset.
std::string Locations::homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // getpwuid_r: other threads may be using the password database.
    struct passwd entry {};
    struct passwd* result = nullptr;
    // pw_dir points into this buffer, so it must be copied into the returned string before the
    // function ends.
    char buffer[4096];
    // For a user without an entry getpwuid_r returns 0 and a null result, so the return code alone
    // is not enough.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::string Locations::dataHome() { return baseFolder("XDG_DATA_HOME", ".local/share"); }

std::string Locations::configHome() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

std::string Locations::cacheHome() { return baseFolder("XDG_CACHE_HOME", ".cache"); }

// Keeps the order of the variable, because sharedContentFolder takes the first match.
std::vector<std::string> Locations::dataDirs()
{
    std::vector<std::string> dirs;
    const char* value = std::getenv("XDG_DATA_DIRS");
    if (value && *value) {
        const std::string text(value);
        std::size_t start = 0;
        // Runs up to and including the end so that the part after the last colon is handled too.
        // "/a:rel::/b" gives "/a" and "/b".
        while (start <= text.size()) {
            auto end = text.find(':', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string dir = text.substr(start, end - start);
            if (!dir.empty() && dir[0] == '/')
                dirs.push_back(dir);
            start = end + 1;
        }
    }
    // Also reached when the variable is set but names no absolute path.
    if (dirs.empty())
        dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

// Returns a folder that exists at the time of the call, or an empty string when no data folder has
// one.
std::string Locations::sharedContentFolder()
{
    for (const std::string& dir : dataDirs()) {
        const std::string candidate = appFolder(dir, "content");
        if (FileSystem::isDirectory(candidate))
            return candidate;
    }
    return {};
}

std::string Locations::videosFolder()
{
    const std::string home = homeFolder();
    std::string text;
    // An unreadable file and one without a usable entry lead to the same fallback, "Videos" below
    // the home folder.
    if (FileSystem::readFile(FileSystem::join(configHome(), "user-dirs.dirs"), text, 64 * 1024)) {
        const std::string videos = videosFromUserDirs(text, home);
        if (!videos.empty())
            return videos;
    }
    return FileSystem::join(home, "Videos");
}

std::string Locations::applicationSupportFolder(const std::string& subfolder)
{
    return appFolder(dataHome(), subfolder);
}

std::string Locations::preferencesFolder() { return appFolder(configHome(), std::string()); }

std::string Locations::cachesFolder(const std::string& subfolder) { return appFolder(cacheHome(), subfolder); }

// Prefers the session's runtime folder and falls back to /tmp, where the user id in the name keeps
// users apart. An empty result means that neither worked, so callers must test for it before they
// add a file name.
std::string Locations::temporaryFolder()
{
    std::string reason;
    const std::string runtime = usableRuntimeFolder();
    if (!runtime.empty()) {
        const std::string folder = FileSystem::join(runtime, kApplicationFolder);
        if (ensurePrivateFolder(folder, reason))
            return folder;
        Log::warning("Not using the temporary folder " + folder + ": " + reason);
    }
    const std::string folder = std::string("/tmp/") + kApplicationFolder + "-" + std::to_string(::geteuid());
    if (ensurePrivateFolder(folder, reason))
        return folder;
    Log::error("No safe temporary folder: " + folder + ": " + reason);
    return {};
}

// Creates one level, so the parent must exist. A folder that is already there has to pass the same
// checks as a new one; a wrong owner or mode is reported through reason and not repaired.
bool Locations::ensurePrivateFolder(const std::string& path, std::string& reason)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    // Check what is there now through a descriptor, so the answer is about
    // the folder itself and never about the target of a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // O_DIRECTORY and O_NOFOLLOW make open fail with one of these two codes for a plain file
        // or a link.
        reason = (error == ELOOP || error == ENOTDIR) ? "not a folder (or a symbolic link)" : std::strerror(error);
        return false;
    }
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!statOk) {
        reason = std::strerror(error);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        reason = "owned by another user";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        reason = "open to group or others";
        return false;
    }
    return true;
}

} // namespace rt
