#pragma once

// What a 3D gizmo knows of the element it edits: the values at the press and
// the frame it draws in.

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

/// The transform of one element as a control sees it. The values are the
/// element's own channels (position and anchor in its parent's units,
/// rotation in radians); the frame is where the control stands: the anchor
/// point in the world, the element's unit axes there, the world-to-view
/// transform (to view GL pixels, y up), the eye's axes in the world and the
/// world length of one view pixel at the anchor point.
struct HKTransformInfo {
    KWVector3<double> position;
    KWVector3<double> rotation;
    KWVector3<double> scale{1.0, 1.0, 1.0};
    KWVector3<double> shear;
    KWVector3<double> anchor;

    KWVector3<double> centre;
    KWVector3<double> axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    KWMatrix44Tmpl<double> worldToView;
    KWMatrix44Tmpl<double> worldToParent;
    /// The eye's right, up and backward axes in the world (the columns of
    /// the eye-to-world transform).
    KWVector3<double> eyeAxes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    /// World units per view pixel at the centre.
    double pixelSize = 1.0;
    /// View pixels per point.
    double backingScale = 1.0;

    /// The world length of the given number of points at the centre.
    double worldLength(double points) const { return points * backingScale * pixelSize; }

    /// p in view GL pixels through worldToView; NO behind the eye.
    bool toView(const KWVector3<double>& p, KWVector2<double>& out) const
    {
        const KWMatrix44Tmpl<double>& m = worldToView;
        const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
        if (!(w > 1e-12))
            return false;
        out = KWVector2<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                                (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w);
        return true;
    }
};
