#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <string>
#include <utility>
#include <vector>

/// The named pixel aspect ratios offered wherever a project's or a clip's
/// ratio is chosen, in menu order, from the framework's "PixelAspectRatios"
/// resource (an array of dictionaries with "Name" and "Ratio"). An index
/// always means a position in this list. Loaded once; main thread only.
class QV_EXPORT QVPixelAspectRatios {
public:
    /// The shared list, loaded on first use.
    static QVPixelAspectRatios& sharedInstance();
    /// A list read from property-list text (empty when it does not read).
    static QVPixelAspectRatios fromPropertyList(const std::string& xml);

    int numRatios() const { return int(_ratios.size()); }
    /// The entry's name; index must be valid.
    const KWString& nameForIndex(int index) const { return _ratios.at(std::size_t(index)).first; }
    /// The entry's ratio, or -1 when index is not below the count.
    double ratioForIndex(int index) const;
    /// The first entry whose ratio is within 0.01 of ratio, or -1.
    int indexForRatio(double ratio) const;
    /// The matching entry's name, or the localised "Pixel Aspect Ratio
    /// Custom".
    KWString nameForRatio(float ratio) const;

private:
    std::vector<std::pair<KWString, double>> _ratios;
};
