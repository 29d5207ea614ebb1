#pragma once

// An image in parts that stretches to any size: three parts (a left cap, a
// middle and a right cap) for buttons, nine (corners, edges and a middle)
// for frames. Each part is an image of the bundle at 1x and 2x.

#include <handlewick/HandlewickExport.h>

#include <memory>
#include <string>
#include <vector>

class HKBundle;
class HKMultiResTexture;

class HK_EXPORT HKMultiResMultiPartTexture {
public:
    /// The parts, 3 (left, middle, right) or 9 (top-left, top, top-right,
    /// left, middle, right, bottom-left, bottom, bottom-right); another
    /// count, or a missing part, makes a texture that draws nothing.
    explicit HKMultiResMultiPartTexture(std::vector<std::shared_ptr<HKMultiResTexture>> parts);
    ~HKMultiResMultiPartTexture();

    int partCount() const { return static_cast<int>(_parts.size()); }
    /// Whether every part is there (and their number is 3 or 9).
    bool isComplete() const;
    const HKMultiResTexture* part(int index) const;
    /// A part's size in points (0 for a part that is not there).
    int partWidth(int index) const;
    int partHeight(int index) const;

    /// Draws the parts over the rectangle (view pixels, lower-left corner at
    /// x, y) at the current backing scale: the caps and corners at their
    /// own size, the edges stretched along them, the middle over the rest.
    /// Three parts take the rectangle's height. Blended over what is there
    /// (one / one minus source alpha); a rectangle smaller than the caps
    /// shrinks them to fit.
    void draw(double x, double y, double width, double height) const;

    /// The part names of a multi-part asset: NAME_Left, NAME_Middle,
    /// NAME_Right; or NAME_TopLeft, NAME_Top, NAME_TopRight, NAME_Left,
    /// NAME_Middle, NAME_Right, NAME_BottomLeft, NAME_Bottom, NAME_BottomRight.
    static std::vector<std::string> partNames(const std::string& name, int parts);

private:
    std::vector<std::shared_ptr<HKMultiResTexture>> _parts;
};

/// The multi-part image of the asset name in the bundle (the kit's when
/// none is given), or none when the part count is not 3 or 9 or a part is
/// missing.
HK_EXPORT std::shared_ptr<HKMultiResMultiPartTexture>
HKMakeMultiPartTextureFromAssetName(const std::string& name, int parts, const HKBundle* bundle = nullptr);
