#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNPlugIn;
class KWSerializer;
class QVFactoryBase;
class QVPasteList;

/// The description lines shared by the plug-in sources: line 1 is the
/// display name, lines 2 to 5 the first four lines of the description (each
/// without its line end; empty when the description has fewer).
class QV_EXPORT QVLibraryEntryCommon : public QVLibraryEntry {
public:
    using QVLibraryEntry::QVLibraryEntry;
    const char* className() const override { return "QVLibraryEntryCommon"; }

    std::string getDescriptionLine1() override { return getDisplayName(); }
    std::string getDescriptionLine2() override { return descriptionPart(0); }
    std::string getDescriptionLine3() override { return descriptionPart(1); }
    std::string getDescriptionLine4() override { return descriptionPart(2); }
    std::string getDescriptionLine5() override { return descriptionPart(3); }
    /// The entry's factory's library icon, rescaled to width × height.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    /// The library icon the entry's factory names (null without a factory or
    /// a name); the large one rescaled to width × height, the small one not.
    static QVLibraryIconRef factoryLibraryIcon(QVLibraryEntry& entry, bool large, double width = 0, double height = 0);

    /// Keeps a copy of a non-empty name; an empty one changes nothing.
    void setPreviewName(const std::string& name)
    {
        if (!name.empty())
            _previewName = name;
    }
    const std::optional<std::string>& previewName() const { return _previewName; }

    /// The check a plug-in's bundle passes before the library offers what it
    /// holds: its folder is there and can be read and entered, and its library
    /// was not refused when the plug-ins were scanned. False with the reason
    /// in `error` (when given) otherwise. A plug-in that runs out of process
    /// and has no bundle passes. Nothing of the plug-in's code is loaded.
    static bool preflightAndReturnError(const ADNPlugIn& plugIn, std::string* error);

protected:
    // What the filter and generator sources share.

    /// preflightAndReturnError, logging "<bundle> did not load because of
    /// error:<reason>" when the check fails.
    static bool preflightLogged(const ADNPlugIn& plugIn);

    static bool endsWith(const std::string& text, const char* suffix);
    static bool isFile(const std::string& path);
    static std::string lastPathComponent(const std::string& name);
    /// A plug-in whose class loads into the host from a bundle that is there.
    static bool hasClassAndBundle(const ADNPlugIn& plugIn);
    /// The child of `folder` named `name` (not its display name), or null.
    static QVLibraryEntry* childNamed(QVLibraryEntry& folder, const std::string& name);
    /// The folder a plug-in group's entries go into: the category folder for
    /// a group without a display name, else the group's folder (made when
    /// missing), showing the group's display name.
    static QVLibraryEntry* groupFolder(QVLibraryEntry& category, const std::string& group);
    /// A project named by `previewName` ("$LibraryPath/…" inside the entry's
    /// folder under the older user root when the entry is there, else the
    /// machine-wide root, else the application bundle's), when it exists;
    /// else the base's answer.
    std::optional<std::string> plugInPreviewPath(const std::optional<std::string>& previewName) const;
    /// The file a "$LibraryPath/" name comes to in the entry's folder under
    /// the root of `rootFlag`, when it is a file there: one that climbs out
    /// of that root ("../", a link) gives none.
    std::optional<std::string> fileInLibraryFolder(const std::string& rest, std::uint32_t rootFlag) const;

    using PlugIns = std::vector<std::shared_ptr<const ADNPlugIn>>;
    /// What a plug-in source offers of the plug-ins of one protocol.
    struct PlugInGroupWalk {
        /// "FxFilter", "FxGenerator".
        const char* protocol = "";
        /// Whether a group is listed at all.
        bool (*groupIsValid)(const PlugIns& members) = nullptr;
        /// Whether an unblocked plug-in of a listed group gets an entry.
        bool (*offers)(const ADNPlugIn& plugIn) = nullptr;
        /// The plug-in's entry in `folder` (named by its class).
        std::function<std::shared_ptr<QVLibraryEntryCommon>(QVLibraryEntry* folder, const ADNPlugIn& plugIn)> make;
    };
    /// Adds the protocol's plug-ins below `category`, a folder per plug-in
    /// group in the order the groups were found (the "KOLCI" groups and
    /// groups that are not valid left out), each entry showing the plug-in's
    /// display name, preview and information text. A folder whose plug-ins
    /// are all blocked is marked fully blocked.
    static void addPlugInGroups(QVLibraryEntry& category, const PlugInGroupWalk& walk);

    std::optional<std::string> _previewName;

private:
    /// Part `index` (from 0) of the description split at "\n".
    std::string descriptionPart(std::size_t index) const;
};
