#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>

#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <algorithm>
#include <cmath>

KWVector3<double> quaternionToEulerXYZ(const KWQuat<double>& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double rx = std::atan2(2 * w * x + 2 * y * z, w * w - x * x - y * y + z * z);
    const double ry = -std::asin(std::clamp(2 * x * z - 2 * w * y, -1.0, 1.0));
    const double rz = std::atan2(2 * w * z + 2 * x * y, w * w + x * x - y * y - z * z);
    return KWVector3<double>(rx, ry, rz);
}

std::vector<std::shared_ptr<TXTextObject>> GetTextObjectsInGraphemeCluster(TXTextLayout& layer,
                                                                          const TXComposedCharacter& cluster)
{
    std::vector<std::shared_ptr<TXTextObject>> glyphs;
    const std::int64_t end = cluster.location + cluster.length;
    std::int64_t index = cluster.location;
    while (index >= 0 && index < end) {
        std::shared_ptr<TXTextObject> glyph = TXHelperFunctions::GetTextObjectContainingCharIndex(layer, std::uint64_t(index));
        // A gap in the glyphs (or a glyph of no characters) ends the walk
        // rather than looping on one index.
        if (!glyph || glyph->charCount == 0)
            break;
        glyphs.push_back(glyph);
        index += std::int64_t(glyph->charCount);
    }
    return glyphs;
}

std::uint32_t GetGlyphMapIndexForTextObject(const TXTextObject& glyph) { return glyph.index; }
