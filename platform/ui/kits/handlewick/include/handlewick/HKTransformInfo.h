#pragma once

// What a 3D gizmo knows of the element it edits: the transform description
// an element hands to the gizmos (HKTransformInfo), and the frame the kit's
// own gizmos draw and pick in (HKTransformFrame, one such description).

#include <handlewick/HandlewickExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

/// The transform of one element as the 3D tools ask for it, at one moment:
/// its channel values and the transforms between its own space, its
/// parent's, the world, the film, the view and the eye. Matrices apply to
/// column vectors and are filled in place; an operation that has nothing to
/// say leaves its matrix as it was. Every operation is const: a description
/// is copied freely and asked in any order.
class HK_EXPORT HKTransformInfo {
public:
    virtual ~HKTransformInfo();

    /// The element's position, rotation (radians) and scale channels.
    virtual KWVector3<double> getPosition() const = 0;
    virtual KWVector3<double> getRotation() const = 0;
    virtual KWVector3<double> getScale() const = 0;
    /// The point the element turns and scales about, in its own space.
    virtual KWVector3<double> getPivot() const = 0;
    virtual void getLocalToWorld(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getLocalToParent(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getParentToWorld(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getWorldToFilm(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getFilmToView(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getWorldToView(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getWorldToLocal(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getWorldToParent(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getParentToLocal(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void getWorldToEye(KWMatrix44Tmpl<double>& m) const = 0;
    /// The pointer's ray through the canvas point, in the element's own
    /// space (getWorldToLocal's).
    virtual KWRay3<double> getRay(const KWVector3<double>& point) const = 0;

protected:
    HKTransformInfo() = default;
    HKTransformInfo(const HKTransformInfo&) = default;
    HKTransformInfo& operator=(const HKTransformInfo&) = default;
};

/// The transform of one element as the kit's own gizmos draw it. The values
/// are the element's own channels (position and anchor in its parent's
/// units, rotation in radians); the frame is where the control stands: the
/// anchor point in the world, the element's unit axes there, the
/// world-to-view transform (to view GL pixels, y up), the eye's axes in the
/// world and the world length of one view pixel at the anchor point.
///
/// As a transform description its own space is the frame (the unit axes at
/// the centre, the anchor at the centre); it knows no film, so world-to-film
/// is its world-to-view transform and film-to-view the identity, and a
/// canvas point is a view point.
struct HK_EXPORT HKTransformFrame : public HKTransformInfo {
    HKTransformFrame() = default;
    /// The frame of another description: the centre is its pivot in the
    /// world, the axes its own axes there (unit length), the eye's axes and
    /// position those of its world-to-eye transform and the pixel size
    /// measured through its world-to-view transform along the eye's right
    /// axis. A frame is copied as it stands.
    explicit HKTransformFrame(const HKTransformInfo& info, double backing = 1.0);
    HKTransformFrame(const HKTransformFrame&) = default;
    HKTransformFrame& operator=(const HKTransformFrame&) = default;
    ~HKTransformFrame() override;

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
    /// The eye's position in the world.
    KWVector3<double> eye;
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

    /// The position, rotation and scale values; the anchor as the pivot.
    KWVector3<double> getPosition() const override { return position; }
    KWVector3<double> getRotation() const override { return rotation; }
    KWVector3<double> getScale() const override { return scale; }
    KWVector3<double> getPivot() const override { return anchor; }
    /// The unit axes at the centre, the anchor mapped to the centre.
    void getLocalToWorld(KWMatrix44Tmpl<double>& m) const override;
    void getLocalToParent(KWMatrix44Tmpl<double>& m) const override;
    void getParentToWorld(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToFilm(KWMatrix44Tmpl<double>& m) const override;
    void getFilmToView(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToView(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToLocal(KWMatrix44Tmpl<double>& m) const override;
    void getWorldToParent(KWMatrix44Tmpl<double>& m) const override;
    void getParentToLocal(KWMatrix44Tmpl<double>& m) const override;
    /// The eye's axes at its position.
    void getWorldToEye(KWMatrix44Tmpl<double>& m) const override;
    /// From the eye through the view point (x, y) (GL pixels) into the
    /// frame; along the frame's -Z from the point when worldToView cannot
    /// be inverted.
    KWRay3<double> getRay(const KWVector3<double>& point) const override;
};
