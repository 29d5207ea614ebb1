#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Talvex/Library/QVLibraryEntry.h>

class QVFactory;

/// A text generator the registry can make, listed in the library's
/// Generators category in a folder per category. Rebuilt at every tree
/// build, never archived.
class TX_EXPORT TXGeneratorLibEntry : public QVLibraryEntry {
public:
    TXGeneratorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory);
    const char* className() const override { return "TXGeneratorLibEntry"; }
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }
    /// Also a kind of the text generators' parent class, which the landed
    /// generators (text layers) do not register.
    bool isTypeOfObject(const KWUUID& id) const override;

    /// Adds the registry's text generators to the Generators category folder.
    static void buildTreeWithRoot(QVLibraryEntry* folder);
    /// The library name key of a text generator identifier, or null.
    static const char* _getDisplayName(const KWUUID& id);
    /// The library icon the factory names, the large one rescaled; null
    /// without one.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    /// Always a live preview.
    std::int32_t getPreviewType() override { return 4; }
    /// A new text generator of the factory (named by its description) as
    /// an entry the pasteboard owns; false without a scene-node factory.
    bool getPasteEntries(QVPasteList& list) override;
    std::string getDescriptionLine2() override;
    std::string getDescriptionLine3() override;
    std::string getDescriptionLine4() override;
    std::string getDescriptionLine5() override;
};

/// Makes the library list the text generators and the fonts (once per process).
TX_EXPORT void TXRegisterLibrarySources();
