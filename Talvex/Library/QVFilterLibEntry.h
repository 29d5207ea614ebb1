#pragma once

#include <Talvex/Library/QVLibraryEntryCommon.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNPlugIn;
class QVFactory;

/// One filter of the library's Filters category: a plug-in filter named by
/// its class, shown by its display name and made through the plug-in filter
/// factory. Rebuilt at every tree build, never archived.
class QV_EXPORT QVFilterLibEntry : public QVLibraryEntryCommon {
public:
    QVFilterLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory);
    const char* className() const override { return "QVFilterLibEntry"; }
    /// The base copy with the preview name.
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }
    /// The base's keys and "filterPreviewName".
    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

    /// Adds the plug-in filters in a folder per plug-in group below the
    /// Filters category folder; nothing for a null folder.
    static void buildInternalTreeWithRoot(QVLibraryEntry* folder);
    /// Whether a group holds a filter the library can offer: one with a class
    /// in a bundle that passes its check, or one that runs out of process,
    /// and not on the host-only list.
    static bool groupContainsValidPlugins(const std::vector<std::shared_ptr<const ADNPlugIn>>& plugIns);
    /// The filters of a host-only list, which the library never offers.
    static bool RLTOnlyFilter(const std::string& className);
    /// Whether the plug-in runs out of process (it has no class in the host).
    static bool isDynamicOrRemote(const ADNPlugIn& plugIn);

    /// A new filter of the entry's factory as one paste entry; false (adding
    /// nothing) without an effect factory or when making it fails.
    bool getPasteEntries(QVPasteList& list) override;

    /// The project the preview name names, when it exists; else the base's.
    std::optional<std::string> getPreviewPath() const override;
    /// 4 (a live preview) for a preview project, else 2 (a movie).
    std::int32_t getPreviewType() override;
    /// The movie the preview name names ("$LibraryPath/…" inside the entry's
    /// folder under its own root), else the default filter preview movie.
    std::optional<std::string> getPreviewMovie() override;
};
