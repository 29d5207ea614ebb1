#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWVector2.h>

#include <cstdint>

/// The bevel shape of one side of an extrusion, as the edge-profile menus
/// list them ("Square;Bevel;Round;Concave;Groove;Ridge;Double_Round;
/// Square_Ring;Bevel_Ring;Round_Ring;Outline").
enum VxMATExtrusionType : int {
    kVxExtrusionSquare = 0,
    kVxExtrusionBevel = 1,
    kVxExtrusionRound = 2,
    kVxExtrusionConcave = 3,
    kVxExtrusionGroove = 4,
    kVxExtrusionRidge = 5,
    kVxExtrusionDoubleRound = 6,
    kVxExtrusionSquareRing = 7,
    kVxExtrusionBevelRing = 8,
    kVxExtrusionRoundRing = 9,
    kVxExtrusionOutline = 10,
};

/// One segment of a profile: the facet it produces (0 front face, 1 front
/// edge, 2 side, 3 back edge, 4 back face) and its curve of 2, 3 or 4
/// control points.
struct VX_EXPORT VxProfileSegment {
    std::int32_t facet = 0;
    PlaneBezier curve;
};

/// A straight piece of a tessellated profile. `continuity` tells how it
/// meets the piece before it: −1 not at all (or no piece before), 0 at a
/// corner, 1 with equal normals.
struct VxTessProfileSegment {
    KWVector2<double> start;
    KWVector2<double> end;
    KWVector2<double> startNormal;
    KWVector2<double> endNormal;
    std::int32_t facet = 0;
    std::int8_t continuity = -1;
};

struct VX_EXPORT VxExtrudeTessProfile {
    KWArray<VxTessProfileSegment> segments;
};

/// The cross-section that an extrusion sweeps along an outline: x is the
/// inset from the outline (positive inward), y the position along the
/// extrusion (0 at the top of the side wall, positive towards the front).
/// Segments run from the back face to the front face; an x of
/// `kWholeInterior` stands for the whole interior.
class VX_EXPORT VxExtrudeProfile {
public:
    /// The largest float, as the inset that reaches across the interior.
    static constexpr double kWholeInterior = 3.4028234663852886e38;

    KWArray<VxProfileSegment> segments;
    /// The outward offset of the side wall (the wall sits at x = −weight).
    double weight = 0;

    /// False for the ring types, which leave the face open.
    static bool hasFace(VxMATExtrusionType type);

    void addLine(int facet, double x0, double y0, double x1, double y1);
    void addQuad(int facet, double x0, double y0, double x1, double y1, double x2, double y2);
    void addCubic(int facet, double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3);
    /// The side wall from (x0, y0) to (x1, y1); a curved neighbour meets it
    /// with a vertical tangent.
    void addSide(int startType, int endType, double x0, double y0, double x1, double y1);
    /// The bevel shape of `type` from (x0, y0) at the wall to the face level
    /// y1 over `width`.
    /// @throws KWUnsupportedOperationException "not implemented yet" for the
    /// ring types and any value outside 0–6 and 10.
    void addBevel(int facet, int type, double width, double y0, double y1, double x0);
    /// Reverses segments first..last and the control points of each.
    void reverse(int first, int last);

    /// Replaces the segments by the profile of the given bevels.
    void build(double frontDepth, double backDepth, double frontWidth, double backWidth, int frontType,
               int backType, double depth, double weight);

    /// Appends the straight pieces of the profile with their normals.
    void tessellate(VxExtrudeTessProfile& out) const;

    /// By facet, then by curve (control point count, then points).
    static int compare(const VxProfileSegment& a, const VxProfileSegment& b);
    /// By segment count, then segment by segment; the weight is not compared.
    static int compare(const VxExtrudeProfile& a, const VxExtrudeProfile& b);

private:
    void append(int facet, const KWVector2<double>* points, int count);
};
