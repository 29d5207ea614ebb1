#pragma once

#include <runtime/RuntimeExport.h>

#include <memory>
#include <string>

namespace rt {

/// The plug-in interface version this host implements. A plug-in bundle
/// whose "ABIVersion" differs is refused by `preflight`. Raise it whenever the
/// entry signature or the meaning of what passes through it changes.
inline constexpr int kPluginABIVersion = 1;

/// A plug-in bundle (".qvb"): a folder holding an info file and one shared
/// object with the plug-in's code.
///
///     <Name>.qvb/
///         Info.json
///         <library>.so
///
/// Info.json holds one JSON object with these keys (all required):
///   "Identifier"   the bundle identifier; one plug-in per identifier loads
///   "ABIVersion"   integer, must equal kPluginABIVersion
///   "EntrySymbol"  name of the exported C function that makes the plug-in
///   "Library"      file name of the shared object, relative to the bundle
///
/// The entry function has the C signature `void* entry(void* host)`: it
/// receives the host's context pointer and returns the plug-in's principal
/// object (null when the plug-in has none).
///
/// Loading code runs it inside the process, so the bundle is refused —with a
/// logged warning naming the path and the reason— when the bundle folder,
/// any folder above it, its info file or its shared object is writable by
/// group or others or is owned by neither the current user nor root, or when
/// the library name leads outside the bundle folder. Paths are resolved
/// (links followed) before they are checked, and the checks are repeated
/// right before the shared object is opened. A folder above the bundle that
/// has the sticky bit and belongs to root (such as /tmp) is accepted: the
/// sticky bit stops other users from renaming or removing what they do not
/// own.
///
/// The shared object is opened by `preflight` (or `load`) with
/// dlopen(RTLD_NOW | RTLD_LOCAL). It is closed on destruction only while no
/// entry point has been handed out: once `load` has returned the entry, the
/// objects it makes hold code of the library, so the library stays for the
/// life of the process.
///
/// An instance is used by one thread at a time; the loaded-identifier record
/// is process-wide and locked.
class RT_EXPORT PluginBundle {
public:
    using EntryFunction = void* (*)(void* host);

    /// Opens the bundle at `path`: reads and checks the info file. Returns
    /// null when the path holds no bundle (silently) or when the bundle is
    /// refused or its info file is damaged (with a logged warning).
    static std::unique_ptr<PluginBundle> open(const std::string& path);
    /// The same; when a bundle is refused or damaged, `refusal` (when given)
    /// receives the reason (left empty when the path holds no bundle).
    static std::unique_ptr<PluginBundle> open(const std::string& path, std::string* refusal);
    /// The info file's path inside the bundle folder.
    std::string infoPath() const;
    ~PluginBundle();

    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    /// The bundle folder, resolved.
    const std::string& path() const { return _path; }
    const std::string& identifier() const { return _identifier; }
    int abiVersion() const { return _abiVersion; }
    const std::string& entrySymbol() const { return _entrySymbol; }
    /// The shared object's path (inside the bundle folder, not yet resolved).
    const std::string& libraryPath() const { return _libraryPath; }

    /// Checks that the code can be loaded: the ABI version matches, the
    /// safety checks pass, the shared object opens and the entry symbol
    /// exists. Leaves the library open on success. On failure returns false
    /// and, when given, sets `reason`; unsafe files are logged as warnings,
    /// other failures only at debug level (a failed preflight is a normal
    /// outcome of a scan).
    bool preflight(std::string* reason = nullptr);
    /// Why the loader would refuse the bundle's files as unsafe: the checks
    /// `preflight` makes of the folders, the info file and the shared object
    /// (owner, write permissions, a library leading outside the bundle),
    /// without opening any code. Empty when they pass, and when the library
    /// is merely missing (that is a failure to load, not a danger).
    std::string unsafeFiles() const;
    /// Preflights when not done yet and returns the entry point; null on
    /// failure. From then on the library is never closed.
    EntryFunction load(std::string* reason = nullptr);
    /// True once `load` has handed out the entry point.
    bool isCodeLoaded() const { return _entry != nullptr; }

    /// Process-wide record of the identifiers whose plug-in was loaded, so a
    /// second bundle with a known identifier is passed over.
    static bool isLoaded(const std::string& identifier);
    static void recordLoaded(const std::string& identifier);
    /// Forgets an identifier (for a new scan, and for tests).
    static void forgetLoaded(const std::string& identifier);

private:
    PluginBundle() = default;
    /// The safety checks; fills the resolved library path when asked to
    /// check the library too. `unsafe` tells a refusal for safety from a
    /// plain failure (a missing library).
    bool checkFiles(bool withLibrary, std::string& reason, bool& unsafe, std::string* resolvedLibrary) const;

    std::string _path;
    std::string _identifier;
    int _abiVersion = 0;
    std::string _entrySymbol;
    std::string _libraryPath;
    std::string _libraryName;
    void* _handle = nullptr;
    void* _symbol = nullptr;
    EntryFunction _entry = nullptr;
};

} // namespace rt
