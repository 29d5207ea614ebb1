#pragma once

#include <runtime/RuntimeExport.h>

#include <string>
#include <vector>

namespace rt {

/// The folders where the application keeps its files, after the XDG base
/// directory rules.
///
/// | Folder                      | Path                                                   |
/// |-----------------------------|--------------------------------------------------------|
/// | data home                   | $XDG_DATA_HOME, else $HOME/.local/share                |
/// | config home                 | $XDG_CONFIG_HOME, else $HOME/.config                   |
/// | cache home                  | $XDG_CACHE_HOME, else $HOME/.cache                     |
/// | data dirs                   | $XDG_DATA_DIRS, else /usr/local/share:/usr/share       |
/// | shared content              | first existing "<data dir>/plexa/content"              |
/// | application support         | <data home>/plexa[/<sub>]                              |
/// | preferences                 | <config home>/plexa                                    |
/// | caches                      | <cache home>/plexa[/<sub>]                             |
/// | videos                      | XDG_VIDEOS_DIR of <config home>/user-dirs.dirs, else $HOME/Videos |
/// | temporary (per user, 0700)  | $XDG_RUNTIME_DIR/plexa, else /tmp/plexa-<uid>          |
///
/// A variable that is unset, empty or not an absolute path counts as unset,
/// as the XDG rules say. $HOME falls back to the password database. Nothing
/// is created except the temporary folder. The environment is read on every
/// call (no caching), so the usual getenv rule applies: nobody changes the
/// environment concurrently.
class RT_EXPORT Locations {
public:
    /// The folder name used under each base folder.
    static constexpr const char* kApplicationFolder = "plexa";

    static std::string homeFolder();
    static std::string dataHome();
    static std::string configHome();
    static std::string cacheHome();
    static std::vector<std::string> dataDirs();

    /// The first "<dir>/plexa/content" of the data dirs that is a folder;
    /// empty when there is none.
    static std::string sharedContentFolder();
    /// The user's videos folder, from XDG_VIDEOS_DIR in user-dirs.dirs (only
    /// "$HOME" is expanded; any other form is ignored), else $HOME/Videos.
    /// The file is read directly: no helper program is run.
    static std::string videosFolder();
    static std::string applicationSupportFolder(const std::string& subfolder = std::string());
    static std::string preferencesFolder();
    static std::string cachesFolder(const std::string& subfolder = std::string());

    /// The per-user temporary folder, created when missing. It must be a real
    /// folder (not a link) owned by the user with no access for group or
    /// others; when $XDG_RUNTIME_DIR does not give such a folder, the /tmp one
    /// is used. Empty (with a logged reason) when neither is safe.
    static std::string temporaryFolder();

    /// Creates `path` as a folder with mode 0700 when missing, then checks
    /// that it is a folder (not a link), owned by the current user, with no
    /// permission bits for group or others. Returns false with the reason in
    /// `reason` when it is not; an existing unsafe folder is left as it is.
    static bool ensurePrivateFolder(const std::string& path, std::string& reason);
};

} // namespace rt
