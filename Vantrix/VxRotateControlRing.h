#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

class VxView;

/// One ring of the rotate control: a circle about centre spanned by two
/// axes of the ring's radius, drawn as a band of constant width on screen
/// with a one-pixel edge fading out on each side. The half facing away from
/// the viewer may be culled; what the scene hides is drawn dashed.
struct VX_EXPORT VxRotateControlRing {
    KWVector3<double> normal;
    KWVector3<double> firstAxis;
    KWVector3<double> secondAxis;
    KWVector3<double> centre;
    KWVector3<double> viewDirection;
    /// The norm of the world-to-display Jacobian at the centre.
    double displayScale = 0;
    /// One pixel in world units.
    double pixelWidth = 0;
    float red = 0, green = 0, blue = 0, alpha = 0;
    /// Display units.
    double width = 0;
    bool cullBackHalf = false;
    bool pickable = false;

    /// Draws the band in two passes, depth testing enabled: where the scene
    /// is nearer, dashed and without depth writes; then where it is not.
    void render() const;
    /// The ring's sample nearest to display point m on screen (at least 8
    /// samples, one per 0.2 display units), skipping the culled half: its
    /// world point and squared display distance. False when no sample is
    /// left.
    bool nearestPoint(const KWVector2<double>& m, const VxView& view, KWVector3<double>& point,
                      double& distance2) const;
    /// How round the ring looks: the screen length of its second diameter
    /// over that of its first.
    double aspect(const VxView& view) const;

    /// The point at angle theta.
    KWVector3<double> at(double theta) const;
    /// Whether the sample at P survives culling.
    bool facing(const KWVector3<double>& p) const;
};
