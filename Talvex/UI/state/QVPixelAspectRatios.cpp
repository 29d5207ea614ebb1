/*
 * Provides a list of named pixel aspect ratios, read from a property list in the bundle, with
 * lookups between index, ratio and name. The shared list is loaded on first use; a missing bundle
 * or resource leaves the text empty and so gives an empty list.
 */
#include <Talvex/UI/state/QVPixelAspectRatios.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>
#include <runtime/PropertyList.h>

#include <cmath>
#include <fstream>
#include <sstream>

QVPixelAspectRatios& QVPixelAspectRatios::sharedInstance()
{
    // A function-local static is initialised once even when threads race here. The object is never
    // deleted, so references to it stay valid through program exit.
    static QVPixelAspectRatios* instance = [] {
        std::string text;
        if (std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle()) {
            const std::string path = bundle->pathForResource("PixelAspectRatios", "plist");
            if (!path.empty()) {
                std::ifstream file(path, std::ios::binary);
                std::stringstream content;
                content << file.rdbuf();
                text = content.str();
            }
        }
        return new QVPixelAspectRatios(fromPropertyList(text));
    }();
    return *instance;
}

QVPixelAspectRatios QVPixelAspectRatios::fromPropertyList(const std::string& xml)
{
    QVPixelAspectRatios list;
    rt::PropertyList root;
    if (xml.empty() || !rt::PropertyList::readXML(xml, root) || !root.isArray())
        return list;
    for (const rt::PropertyList& entry : root.array()) {
        if (!entry.isDictionary())
            continue;
        const rt::PropertyList name = entry.valueForKey("Name");
        const rt::PropertyList ratio = entry.valueForKey("Ratio");
        // Entries without a string name and a numeric ratio are dropped, so an index counts the
        // kept entries, not positions in the file.
        if (!name.isString() || !ratio.isNumber())
            continue;
        list._ratios.emplace_back(KWString(name.string()), ratio.isReal() ? ratio.realValue()
                                                                          : double(ratio.integerValue()));
    }
    return list;
}

double QVPixelAspectRatios::ratioForIndex(int index) const
{
    if (index < 0 || index >= numRatios())
        return -1.0;
    return _ratios[std::size_t(index)].second;
}

int QVPixelAspectRatios::indexForRatio(double ratio) const
{
    // The first entry closer than 0.01 wins, even if a later one is nearer: with 1.09 before 1.10,
    // asking for 1.097 gives 1.09.
    for (std::size_t i = 0; i < _ratios.size(); ++i)
        if (_ratios[i].second == ratio || std::fabs(_ratios[i].second - ratio) < 0.01)
            return int(i);
    return -1;
}

KWString QVPixelAspectRatios::nameForRatio(float ratio) const
{
    // A float widened to double rarely equals the stored decimal exactly; the tolerance in
    // indexForRatio absorbs the difference.
    const int index = indexForRatio(double(ratio));
    return index < 0 ? QVLocalizedString("Pixel Aspect Ratio Custom") : _ratios[std::size_t(index)].first;
}
