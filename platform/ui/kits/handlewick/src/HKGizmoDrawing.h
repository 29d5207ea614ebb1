#pragma once

// Drawing shared by the kit's 3D gizmos (private to the kit).

#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWVector3.h>

class HKDrawingSpace;
namespace ui {
struct Event;
}

namespace HKGizmo {

/// The axis colours X, Y, Z and the highlight of the active part.
extern const float kAxisColours[3][4];
/// Sets the colour of a part unless this is a selection pass.
void colour(const float c[4], bool active);
/// While it lives the gizmo's see-through colours blend over what lies
/// under them (source alpha over one minus it): the canvas draws its
/// controls with blending off, and a window shows what a GL view writes as
/// it stands, whatever alpha the view is left with. The blend switch and
/// function are saved in a colour-buffer group and given back at the end.
/// A selection pass draws no colour and is left alone.
class SeeThroughParts {
public:
    SeeThroughParts();
    ~SeeThroughParts();
    SeeThroughParts(const SeeThroughParts&) = delete;
    SeeThroughParts& operator=(const SeeThroughParts&) = delete;

private:
    bool _saved = false;
};
/// A closed circle of the given view radius about (x, y) in view pixels.
void viewCircle(double x, double y, double radius, bool filled, int steps = 32);
/// The ring of the given world radius about the centre, spanned by u and w.
void worldRing(const HKTransformFrame& info, const KWVector3<double>& u, const KWVector3<double>& w, double radius,
               int steps = 64);
/// The event's pointer in film space, through the space's film-to-view
/// transform; NO without a space or with a flat transform.
bool filmPointOfEvent(HKDrawingSpace* space, const ui::Event& e, double& x, double& y);
/// Film units per view pixel of the space (1 without one).
double filmPerPixel(HKDrawingSpace* space);
/// A filled square of the given half size about (x, y).
void square(double x, double y, double half);
/// Unit v, or zero for a zero vector.
KWVector3<double> unit(const KWVector3<double>& v);

} // namespace HKGizmo
