#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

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

private:
    /// Part `index` (from 0) of the description split at "\n".
    std::string descriptionPart(std::size_t index) const;
};
