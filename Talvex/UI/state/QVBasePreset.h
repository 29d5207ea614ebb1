#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/PropertyList.h>

#include <memory>
#include <string>

/// A named set of settings kept in one property-list file: the file's
/// top-level dictionary holds everything saved, the file name (without its
/// extension) is the preset's name.
///
/// Keys of every preset kind: "tag" (a stable identity that survives
/// renames, a UUID text), "DisplayName", "Description", "IsHidden" (loaded
/// but not listed) and "IsRegionalDefault". An absent key reads as 0, false
/// or empty; setters replace the entry.
///
/// Presets are shared (std::shared_ptr) between the manager's lists and
/// whoever shows them. Main thread only.
class QV_EXPORT QVBasePreset {
public:
    /// A new preset at path, named name, with tag and the "DisplayName" name.
    QVBasePreset(std::string path, std::string name, const std::string& tag);
    /// A preset read from the file at path: the dictionary is the file's (a
    /// file that does not read as a dictionary gives an empty one), the name
    /// its file name without extension.
    explicit QVBasePreset(const std::string& path);
    virtual ~QVBasePreset();
    QVBasePreset(const QVBasePreset&) = delete;
    QVBasePreset& operator=(const QVBasePreset&) = delete;

    /// "", which stands for no preset.
    static std::string defaultTag();
    /// A new random UUID in its 36-character text form (upper case).
    static std::string generateTag();

    const std::string& name() const { return _name; }
    void setName(const std::string& name);
    const std::string& path() const { return _path; }
    void setPath(const std::string& path);

    std::string tag() const;
    void setTag(const std::string& tag);
    /// "DisplayName", or the name when the key is absent.
    std::string displayName() const;
    void setDisplayName(const std::string& displayName);
    std::string description() const;
    void setDescription(const std::string& description);
    bool isHidden() const;
    void setIsHidden(bool hidden);
    bool isRegionalDefault() const;
    void setIsRegionalDefault(bool regionalDefault);

    /// Writes the whole dictionary to path atomically (temporary file, then
    /// rename); an existing file keeps its permission bits. Whether that
    /// succeeded.
    bool save() const;

    /// The application bundle's resource folder, links resolved: where the
    /// built-in presets live. Empty when there is no application bundle.
    static std::string applicationResourceFolder();

    /// Whether the file can be written and does not lie in the application
    /// bundle's resource folder; any writable file when that folder is
    /// unknown.
    bool isWritable() const;
    /// Whether the file lies outside the application bundle's resources;
    /// false when that folder is unknown.
    bool isUserCreated() const;

    /// The base kind is never equal to another preset.
    virtual bool isEqualToPreset(const QVBasePreset& other) const;
    /// Negative, 0 or positive: the names compared ignoring letter case.
    virtual int compare(const QVBasePreset& other) const;
    /// The description.
    virtual std::string extendedDescription() const;

    /// The dictionary as it would be saved.
    const rt::PropertyList::Dictionary& dictionary() const { return _dictionary; }

protected:
    /// The entry of key, or null.
    rt::PropertyList value(const std::string& key) const;
    void setValue(const std::string& key, rt::PropertyList value);
    /// A number entry as a double (integers converted); 0 otherwise.
    double doubleValue(const std::string& key) const;
    /// A number entry as an int (reals truncated, clamped); 0 otherwise.
    int intValue(const std::string& key) const;
    bool boolValue(const std::string& key) const;
    std::string stringValue(const std::string& key) const;

    rt::PropertyList::Dictionary _dictionary;

private:
    std::string _name;
    std::string _path;
};

using QVPresetRef = std::shared_ptr<QVBasePreset>;
