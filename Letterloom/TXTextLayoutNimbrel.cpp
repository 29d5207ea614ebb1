// The flattened layer's image: which attribute each of the four passes
// draws and which glyphs a scrolling or crawling window leaves out.

#include <Letterloom/TXTextLayout.h>

unsigned TXTextLayout::attributeForPass(unsigned pass, int outlineOrder, int glowOrder)
{
    // Back to front; the drop shadow is always at the back.
    static constexpr unsigned kOrders[4][4] = {
        {3, 1, 2, 0}, // outline 0, glow 0
        {3, 1, 0, 2}, // outline 0, glow 1
        {3, 2, 0, 1}, // outline 1, glow 0
        {3, 0, 1, 2}, // any other pair
    };
    int row = 3;
    if (outlineOrder == 0 && glowOrder == 0)
        row = 0;
    else if (outlineOrder == 0 && glowOrder == 1)
        row = 1;
    else if (outlineOrder == 1 && glowOrder == 0)
        row = 2;
    return kOrders[row][pass & 3u];
}

bool TXTextLayout::isOutsideWindow(bool crawl, const KWRect<double>& b, double gx, double gy, double extra, double px,
                                   double py, double left, double right, double top, double bottom)
{
    if (crawl)
        return left > b.x + b.width + gx + extra + px || b.x - gx - extra + px > right;
    return b.y - gy - extra + py > top || bottom > b.y + b.height + gy + extra + py;
}
