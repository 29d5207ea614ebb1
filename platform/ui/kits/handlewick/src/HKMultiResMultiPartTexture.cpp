/*
 * Draws a resizable image from three parts in a row or nine in a grid, stretching the middle parts
 * while the end caps keep their size as long as there is room. The order of the parts ties the
 * code together: partNames lists the suffixes in it, the factory loads the textures in it, and
 * draw picks caps and cells by index. An incomplete set draws nothing.
 */
#include <handlewick/HKMultiResMultiPartTexture.h>

#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKOnScreenControl.h>

#include <algorithm>

HKMultiResMultiPartTexture::HKMultiResMultiPartTexture(std::vector<std::shared_ptr<HKMultiResTexture>> parts)
    : _parts(std::move(parts))
{
}

HKMultiResMultiPartTexture::~HKMultiResMultiPartTexture() = default;

bool HKMultiResMultiPartTexture::isComplete() const
{
    if (_parts.size() != 3 && _parts.size() != 9)
        return false;
    // A null part or one without pixels makes the set incomplete; draw relies on this when it uses
    // the parts without checking them again.
    return std::all_of(_parts.begin(), _parts.end(), [](const auto& p) { return p && p->width() > 0 && p->height() > 0; });
}

const HKMultiResTexture* HKMultiResMultiPartTexture::part(int index) const
{
    // An index out of range gives null, which partWidth and partHeight turn into 0.
    return index >= 0 && index < partCount() ? _parts[static_cast<std::size_t>(index)].get() : nullptr;
}

int HKMultiResMultiPartTexture::partWidth(int index) const
{
    const HKMultiResTexture* p = part(index);
    return p ? p->width() : 0;
}

int HKMultiResMultiPartTexture::partHeight(int index) const
{
    const HKMultiResTexture* p = part(index);
    return p ? p->height() : 0;
}

std::vector<std::string> HKMultiResMultiPartTexture::partNames(const std::string& name, int parts)
{
    static const char* const kThree[] = {"_Left", "_Middle", "_Right"};
    // Row by row from the top left, so a part's index is row * 3 + column: "_Right" is 5 and
    // "_Bottom" is 7. Changing the order would put images in the wrong cells.
    static const char* const kNine[] = {"_TopLeft", "_Top",        "_TopRight", "_Left",       "_Middle",
                                        "_Right",   "_BottomLeft", "_Bottom",   "_BottomRight"};
    std::vector<std::string> names;
    if (parts == 3)
        for (const char* suffix : kThree)
            names.push_back(name + suffix);
    else if (parts == 9)
        for (const char* suffix : kNine)
            names.push_back(name + suffix);
    // A count other than 3 or 9 gives an empty list, which the factory answers with null.
    return names;
}

namespace {

/// Two caps and what lies between along one side: the caps keep their size
/// unless the side is shorter than both, then they share it in proportion.
void hkmultipartSplit(double length, double first, double last, double& a, double& b)
{
    // Caps of 20 and 40 on a side of 30 become 10 and 20. Taking b as the remainder makes the two
    // add up to the length.
    if (first + last > length && first + last > 0) {
        a = length * first / (first + last);
        b = length - a;
    } else {
        a = first;
        b = last;
    }
}

} // namespace

void HKMultiResMultiPartTexture::draw(double x, double y, double width, double height) const
{
    // Written as negated comparisons so that a NaN size is turned away too.
    if (!isComplete() || !(width > 0) || !(height > 0))
        return;
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    if (_parts.size() == 3) {
        double left = 0, right = 0;
        // Part sizes are multiplied by the backing scale, while the rectangle is used as given, so
        // callers pass it in pixels.
        hkmultipartSplit(width, partWidth(0) * s, partWidth(2) * s, left, right);
        _parts[0]->drawInRect(x, y, left, height);
        if (width - left - right > 0)
            _parts[1]->drawInRect(x + left, y, width - left - right, height);
        _parts[2]->drawInRect(x + width - right, y, right, height);
        return;
    }
    // Columns left to right, rows bottom to top (the parts run top first).
    double left = 0, right = 0, bottom = 0, top = 0;
    // The left and right parts of the middle row set the column widths, and the top and bottom
    // parts of the middle column set the row heights. Corners are stretched to fit these.
    hkmultipartSplit(width, partWidth(3) * s, partWidth(5) * s, left, right);
    hkmultipartSplit(height, partHeight(7) * s, partHeight(1) * s, bottom, top);
    const double xs[3] = {x, x + left, x + width - right};
    const double ws[3] = {left, width - left - right, right};
    // With y = 0, a height of 100, top 10 and bottom 20, the rows start at 90, 20 and 0.
    const double ys[3] = {y + height - top, y + bottom, y};
    const double hs[3] = {top, height - top - bottom, bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (ws[column] > 0 && hs[row] > 0)
                _parts[static_cast<std::size_t>(row * 3 + column)]->drawInRect(xs[column], ys[row], ws[column], hs[row]);
}

std::shared_ptr<HKMultiResMultiPartTexture> HKMakeMultiPartTextureFromAssetName(const std::string& name, int parts,
                                                                                const HKBundle* bundle)
{
    const std::vector<std::string> names = HKMultiResMultiPartTexture::partNames(name, parts);
    if (names.empty())
        return nullptr;
    std::vector<std::shared_ptr<HKMultiResTexture>> textures;
    for (const std::string& part : names) {
        std::shared_ptr<HKMultiResTexture> t = HKMakeTextureFromAssetName(part, bundle);
        // One missing part fails the whole set; the textures loaded so far are released with the
        // vector.
        if (!t)
            return nullptr;
        textures.push_back(std::move(t));
    }
    return std::make_shared<HKMultiResMultiPartTexture>(std::move(textures));
}
