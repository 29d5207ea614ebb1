#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVBasePreset.h>

#include <string>
#include <vector>

namespace rt {
class UserDefaults;
}

/// Keeps the reason a preset file could not be moved while it is renamed:
/// told of each error of the move, it keeps the first one's description and
/// answers that the move stops there.
class QV_EXPORT QVPresetRenameHandler {
public:
    bool shouldProceedAfterError(const std::string& description)
    {
        if (renameError.empty())
            renameError = description;
        return false;
    }

    std::string renameError;
};

/// The presets of one kind: the files with the kind's extension in its
/// "Presets/<folder name>" folders, kept in two lists sorted by the presets'
/// `compare` (every preset, and the visible ones: those not hidden). Index
/// arguments address the visible list unless said otherwise.
///
/// Folders searched, in this order (each "<root>/Presets/<folder name>"):
///   1. "<data home>/plexa", then "<dir>/plexa" for each of the data dirs
///      (the same folder once only);
///   2. the shared content folder, when there is one;
///   3. the built-in folder of the application bundle:
///      "<resources>/<lang>.lproj/Presets/<folder name>" for the first of the
///      bundle's languages that gives at least one preset.
/// New, duplicated and renamed presets go to the user folder,
/// "<data home>/plexa/Presets/<folder name>".
///
/// A kind derives from this class, answers the four hooks and calls
/// `loadPresets` at the end of its constructor. The lists change only
/// through the operations below; files added by other means are seen at the
/// next load. Main thread only.
class QV_EXPORT QVPresetManager {
public:
    virtual ~QVPresetManager();
    QVPresetManager(const QVPresetManager&) = delete;
    QVPresetManager& operator=(const QVPresetManager&) = delete;

    const std::string& folderName() const { return _folderName; }
    const std::string& extension() const { return _extension; }

    unsigned numPresets() const { return unsigned(_visiblePresets.size()); }
    unsigned numPresetsIncludeHidden(bool includeHidden) const;
    /// The visible preset at index, or null when index is negative or not
    /// below the count.
    QVPresetRef presetAtIndex(int index) const;
    /// With includeHidden, the preset at index among all presets (null for
    /// an index out of range); otherwise as presetAtIndex.
    QVPresetRef presetAtIndex(int index, bool includeHidden) const;
    /// Index of that very preset among the visible ones, or -1.
    int indexOfPreset(const QVBasePreset* preset) const;
    /// The first visible preset with that tag, or null.
    QVPresetRef presetWithTag(const std::string& tag) const;
    int indexOfPresetWithTag(const std::string& tag) const;

    /// "<data home>/plexa/Presets/<folder name>".
    std::string userPresetPath() const;
    /// The built-in folder the built-in presets came from; empty when none.
    const std::string& locPresetPath() const { return _locPresetPath; }
    void setLocPresetPath(const std::string& path) { _locPresetPath = path; }

    /// name without the white space and line ends at either end.
    static std::string trimmedName(const std::string& name);
    /// Whether a trimmed name can name a preset file: not empty, and without
    /// "/", NUL or control characters.
    static bool isAcceptableName(const std::string& trimmedName);

    /// Creates the folder and its missing parents, each with the permission
    /// bits of the nearest existing ancestor. Whether the folder exists.
    static bool ensurePathExists(const std::string& folder);
    /// folder/fileName when nothing is there; otherwise the first free
    /// "Preset File Enumeration Format" of (path without extension, n) for
    /// n = 1, 2, ..., with the extension put back.
    std::string makeUniqueFileName(const std::string& fileName, const std::string& folder) const;
    /// A free path in folder for a copy of fileName: the name with "Preset
    /// File Copy Suffix" appended (unless it already holds it).
    std::string makeDuplicateFileName(const std::string& fileName, const std::string& folder) const;

    /// A new preset with the kind's defaults and a new tag, saved in the user
    /// folder as "Preset New Preset Name" (numbered when taken). Null, and
    /// nothing listed, when the folder or the file cannot be written.
    QVPresetRef createPreset();
    /// A copy of the visible preset at index in the user folder, with a new
    /// tag, its file name as display name and no regional-default mark. Null
    /// when the copy fails.
    QVPresetRef duplicatePresetAtIndex(int index);
    /// Gives preset a new name (trimmed of white space and line ends) and
    /// moves its file into the user folder under that name. True with
    /// nothing done when the trimmed name is its name. False, with a reason
    /// in errorString when given, for an empty name or one holding "/" or a
    /// control character, for a name taken in the user folder or the
    /// built-in folder, and when the move fails. A built-in preset is copied
    /// out of the application bundle rather than moved.
    bool rename(const QVPresetRef& preset, const std::string& newName, std::string* errorString = nullptr);
    /// Removes the visible preset at index and its file. False, with the
    /// lists unchanged, for a preset that is not writable (built-in) or a
    /// file that cannot be removed.
    bool deletePresetAtIndex(int index);

    /// The visible preset whose path the user defaults hold under
    /// defaultPresetKey, or null.
    QVPresetRef defaultPreset() const;
    int indexOfDefaultPreset() const;
    /// Stores the path of presetAtIndex(index) as the default (an invalid
    /// index removes it) and writes the store.
    void setIndexOfDefaultPreset(int index);
    /// The default preset's tag, or defaultTag.
    std::string tagOfDefaultPreset() const;
    /// The tag of the first visible preset marked "IsRegionalDefault", or
    /// defaultTag.
    std::string tagOfRegionalDefaultPreset() const;
    bool alwaysUseDefaultPreset() const;
    void setAlwaysUseDefaultPreset(bool always);

    /// Sorts both lists with the presets' compare.
    void sort();

    /// Every preset, hidden ones included, in list order.
    const std::vector<QVPresetRef>& allPresets() const { return _allPresets; }

protected:
    /// defaults: the store of the default-preset keys (null: the standard
    /// store).
    QVPresetManager(std::string folderName, std::string extension, rt::UserDefaults* defaults);

    /// A new preset of the kind at path, named name, with tag.
    virtual QVPresetRef makePreset(const std::string& path, const std::string& name, const std::string& tag) const = 0;
    /// A preset of the kind read from the file at path.
    virtual QVPresetRef makePresetFromFile(const std::string& path) const = 0;
    virtual const char* defaultPresetKey() const = 0;
    virtual const char* alwaysUseDefaultPresetKey() const = 0;

    /// Loads every preset of the folders above, then sorts.
    void loadPresets();

    rt::UserDefaults& defaults() const { return *_defaults; }

private:
    /// Loads the matching files of folder; with tagged, presets without a
    /// tag get a new one in memory. How many were loaded.
    int loadFolder(const std::string& folder, bool tagged);
    void add(const QVPresetRef& preset, bool visible);

    std::string _folderName;
    std::string _extension;
    std::string _locPresetPath;
    std::vector<QVPresetRef> _visiblePresets;
    std::vector<QVPresetRef> _allPresets;
    rt::UserDefaults* _defaults;
};
