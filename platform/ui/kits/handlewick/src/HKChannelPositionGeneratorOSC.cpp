/*
 * Puts a pair of conversions between the point handling of the base class and a subclass's own
 * coordinates. Reads pass through generatorToFilm and writes through filmToGenerator, so drawing
 * and dragging stay in film space.
 */
#include <handlewick/HKChannelPositionGeneratorOSC.h>

HKChannelPositionGeneratorOSC::HKChannelPositionGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                             HKObjectDelegate* object, QVChannelBase* channel)
    : HKChannelPositionOSC(host, view, object, channel)
{
}

HKChannelPositionGeneratorOSC::~HKChannelPositionGeneratorOSC() = default;

// Both conversions default to identity. Override them as exact inverses, or a dragged point drifts
// away from the pointer.
KWVector2<double> HKChannelPositionGeneratorOSC::generatorToFilm(const KWVector2<double>& p) { return p; }
KWVector2<double> HKChannelPositionGeneratorOSC::filmToGenerator(const KWVector2<double>& p) { return p; }
bool HKChannelPositionGeneratorOSC::getGeneratorPoint(int, KWVector2<double>&) { return false; }
void HKChannelPositionGeneratorOSC::setGeneratorPoint(int, const KWVector2<double>&) {}

bool HKChannelPositionGeneratorOSC::getPositionPoint(int index, KWVector2<double>& film)
{
    KWVector2<double> p;
    // On failure film is left untouched.
    if (!getGeneratorPoint(index, p))
        return false;
    film = generatorToFilm(p);
    return true;
}

void HKChannelPositionGeneratorOSC::setPositionPoint(int index, const KWVector2<double>& film)
{
    setGeneratorPoint(index, filmToGenerator(film));
}
