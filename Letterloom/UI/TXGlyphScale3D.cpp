#include <Letterloom/UI/TXGlyphScale3D.h>

#include <Letterloom/TXTextObject.h>
#include <Talvex/Viewer/HKHostDelegate.h>

#include <cmtime/CMTime.h>

bool TXGlyphScale3DOSC::calcDelta(std::int32_t part, const HKTransformInfo& info, const KWVector3<double>& start,
                                  const KWVector3<double>& now, KWVector3<double>& out)
{
    return HKScale3DImpl::factors(part, info, start, now, out);
}

std::unique_ptr<HKScale3DOSC> TXGlyphScale3DImpl::makeNewScale3DTool(HKHostDelegate* host, HKViewDelegate* view,
                                                                     HKObjectDelegate* object,
                                                                     QVChannelBase* channel) const
{
    return std::make_unique<TXGlyphScale3DOSC>(host, view, object, channel);
}

std::unique_ptr<TXGlyphScale3DImpl> TXGlyphScale3D::makeNewScale3DImpl()
{
    return std::make_unique<TXGlyphScale3DImpl>();
}

int TXGlyphScale3D::activeFace() const
{
    return HKScale3DImpl::isScalePart(_activePart) ? 0 : -1;
}

namespace {

// Per face and handle, which end of the box each axis takes: bit 0 x, bit 1
// y, bit 2 z; a set bit is the maximum.
constexpr unsigned char kGlyphScaleAnchorEnds[6][9] = {
    {4, 7, 6, 4, 5, 6, 4, 4, 5},
    {4, 6, 7, 5, 4, 6, 5, 4, 4},
    {4, 1, 0, 4, 5, 0, 4, 4, 5},
    {4, 5, 4, 0, 1, 4, 4, 0, 5},
    {4, 2, 6, 4, 0, 6, 4, 4, 0},
    {5, 7, 3, 1, 5, 7, 1, 5, 5},
};

} // namespace

KWVector3<double> TXGlyphScale3D::AnchorForFace(const KWBox<double>& box, int face, int handle)
{
    unsigned ends = 4;
    if (face >= 0 && face < 6 && handle >= 0 && handle < 9)
        ends = kGlyphScaleAnchorEnds[face][handle];
    else if (face == 5)
        ends = 5;
    return KWVector3<double>((ends & 1) ? box.maxX : box.minX, (ends & 2) ? box.maxY : box.minY,
                             (ends & 4) ? box.maxZ : box.minZ);
}

void TXGlyphScale3D::getAnchor(double* x, double* y, double* z, const TXTextObject& glyph,
                               const KWBox<double>* box) const
{
    KWBox<double> volume;
    if (!box) {
        glyph.getBoundingVolumeForOSC(volume, _delegate ? _delegate->getTime() : kCMTimeZero);
        box = &volume;
    }
    const KWVector3<double> a = AnchorForFace(*box, activeFace(), activeHandle());
    if (x)
        *x = a.x;
    if (y)
        *y = a.y;
    if (z)
        *z = a.z;
}
