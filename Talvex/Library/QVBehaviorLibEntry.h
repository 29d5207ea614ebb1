#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

class QVFactory;

/// A behaviour the registry can make, listed in the library's Behaviors
/// category in a folder per category. Rebuilt at every tree build, never
/// archived.
class QV_EXPORT QVBehaviorLibEntry : public QVLibraryEntry {
public:
    QVBehaviorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory);
    const char* className() const override { return "QVBehaviorLibEntry"; }
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }

    /// Fills the Behaviors category folder from the factory registry.
    static void buildTreeWithRoot(QVLibraryEntry* folder);
    /// The name the entry's preview file is found by.
    std::string getPreviewName() const override;
    /// The base's type; for a behaviour of the kinds that have no default
    /// preview movie, a live preview (4).
    std::int32_t getPreviewType() override;
    /// A new behaviour of the factory (named by its description, the next
    /// object identifier) as an entry the pasteboard owns; false without a
    /// behaviour factory.
    bool getPasteEntries(QVPasteList& list) override;
    std::string getDescriptionLine(std::size_t n) const;
    std::string getDescriptionLine2() override { return getDescriptionLine(1); }
    std::string getDescriptionLine3() override { return getDescriptionLine(2); }
    std::string getDescriptionLine4() override { return getDescriptionLine(3); }
    std::string getDescriptionLine5() override { return getDescriptionLine(4); }

    /// The behaviours' library icon, for those whose factories name none.
    static constexpr const char* kDefaultIconName = "M_Library_Behavior_Icon";
    /// The library icon the factory names, else the first one a factory it
    /// descends from names, else the behaviours' icon; the large one
    /// rescaled to the size asked for. Null without a factory.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
};

/// Shared by the registry-built sources: finds or makes the folder of a
/// factory's category below `root` and gives it the category's display name;
/// `root` itself for a factory without a category.
QV_EXPORT QVLibraryEntry* QVLibraryCategoryFolderForFactory(QVLibraryEntry& root, const QVFactory& factory);
/// Line n (from 1) of a text with its line end; empty when there are fewer.
QV_EXPORT std::string QVLibraryDescriptionLine(const std::string& text, std::size_t n);
