#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <vector>

class NBGLNode;

/// One closed path of straight segments, held as homogeneous points, that
/// is filled with a soft (anti-aliased) edge or outlined at a constant
/// width on screen. One path per shape.
class VX_EXPORT VxShape {
public:
    VxShape() = default;
    VxShape(const VxShape&) = default;
    VxShape& operator=(const VxShape&) = default;
    virtual ~VxShape();

    /// Starts the path: 2-D points become (x, y, 0, 1), 3-D ones (x, y, z, 1).
    /// @throws KWIllegalArgumentException "compound shapes not implemented
    /// yet" when the path has begun.
    void moveTo(const KWVector2<double>& p);
    void moveTo(const KWVector3<double>& p);
    void moveTo(const KWVector4<double>& p);
    /// Continues the path. @throws KWIllegalArgumentException "must call
    /// moveTo first" on an empty shape.
    void lineTo(const KWVector2<double>& p);
    void lineTo(const KWVector3<double>& p);
    void lineTo(const KWVector4<double>& p);
    void clear() { points.clear(); }
    bool isEmpty() const { return points.empty(); }

    /// Replaces target's points by the outline of this shape's points taken
    /// as an open polyline: `width` device units wide whatever the current
    /// transform, corners turning by less than 180° − `angle` degrees mitred,
    /// sharper left turns bevelled.
    void outline(VxShape& target, double width, double angle) const;

    /// The points as one polygon in immediate-mode OpenGL in the current GL
    /// colour (the argument is not used: callers set the colour first).
    void fill(const KWVector4<float>& color) const;
    /// The anti-aliased fill into a drawing node, the points taken as pixel
    /// positions; `color` has straight alpha and is drawn premultiplied.
    void fill(NBGLNode& node, const KWWorkingColorVector& color) const;
    /// The anti-aliased fill in immediate-mode OpenGL on the current
    /// context: the band is worked out in device pixels and its vertices
    /// are sent in the shape's own coordinates. `color` is premultiplied.
    void fill_strip(const KWVector4<float>& color) const;
    /// The plain polygon of `fill(colour)`.
    void fill_dumb() const;

    std::vector<KWVector4<double>> points;

private:
    void append(const KWVector4<double>& p, bool first);
};
