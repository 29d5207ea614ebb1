#pragma once

#include <Talvex/Library/QVLibraryEntryCommon.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNPlugIn;
class QVFactory;

/// One generator of the library's Generators category: a plug-in generator
/// (named by its class, shown by its display name, made through the
/// plug-in generator factory) or one of the framework's own (made through
/// its own factory). Rebuilt at every tree build, never archived.
class QV_EXPORT QVGeneratorLibEntry : public QVLibraryEntryCommon {
public:
    QVGeneratorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory);
    const char* className() const override { return "QVGeneratorLibEntry"; }
    /// The base copy only: a copy has no preview name.
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }

    /// Adds the plug-in generators in a folder per plug-in group, the solids
    /// (when the "3dobjects" preference is on) and the gradient environment
    /// below the Generators category folder; nothing for a null folder.
    static void buildTreeWithRoot(QVLibraryEntry* folder);
    /// Whether a group holds a generator the library can offer: one with a
    /// class in a bundle that is there, or one that runs out of process.
    static bool groupContainsValidPlugins(const std::vector<std::shared_ptr<const ADNPlugIn>>& plugIns);
    /// Whether the plug-in runs out of process (it has no class in the host).
    static bool isDynamicOrRemote(const ADNPlugIn& plugIn);
    /// The "3dobjects" preference, read once per process. For tests: set it.
    static bool solidsEnabled();
    static void setSolidsEnabled(std::optional<bool> enabled);

    /// A new object of the entry's factory as one paste entry; false (adding
    /// nothing) without a scene-node factory or when making it fails.
    bool getPasteEntries(QVPasteList& list) override;

    /// A project named by the preview name ("$LibraryPath/…" inside the
    /// entry's folder under the older user root, else the machine-wide root,
    /// else the application bundle's), when it exists; else the base's answer.
    std::optional<std::string> getPreviewPath() const override;
    /// 4 (a live preview) unless the preview path is a movie (2).
    std::int32_t getPreviewType() override;
    /// The preview file's controller when there is one; else a new node of
    /// the entry's factory playing alone for 60 frames.
    std::shared_ptr<QVLibraryPreviewCtrl> getPreviewController() override;
};
