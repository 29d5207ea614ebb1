#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSkeletonBisector.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWVector2.h>

#include <utility>

class VxGroup;
struct VxExtrusionParameters;
struct VxTessProfileSegment;
class VxPolyMesh;

/// Two neighbouring vertices of one chain of a section that bracket a
/// height. Direction −1 climbs towards higher positions, 1 towards lower
/// ones (both wrapping round); an index of −1 lies beyond the end of the
/// chain, with a height of ∓3.4028234663852886e38 there. The mesh vertex is
/// the last one made for this cursor (−1 none).
struct VxStraightCursor {
    int direction = -1;
    int lower = -1;
    int upper = -1;
    double lowerHeight = 0;
    double upperHeight = 0;
    int meshVertex = -1;
};

/// The part of a glyph's straight skeleton that belongs to one input edge:
/// the face its offset wavefront sweeps inside the outline, followed by the
/// face on its other side. Heights are distances from the edge's line,
/// positive on the inside face.
class VX_EXPORT VxStraightSection {
public:
    /// @throws KWException "skeleton face missing" when the skeleton has no
    /// face for the reversed edge;
    /// @throws VxMedialAxisException "VxShoe: shoe does not exist in
    /// getShoeForInputVertices"
    VxStraightSection(const CurveToSkeleton* cts, const std::pair<unsigned long, unsigned long>& edge,
                      const std::pair<unsigned long, unsigned long>& face);

    const CurveToSkeleton* curveToSkeleton = nullptr;
    const roofline::StraightSkeleton* skeleton = nullptr;
    std::pair<unsigned long, unsigned long> inputEdge;
    std::pair<unsigned long, unsigned long> face;
    std::pair<unsigned long, unsigned long> otherFace;
    KWArray<unsigned> vertices;
    VxShoe shoe;
    int firstIndex = 0;
    int lastIndex = 0;
    int lowestIndex = 0;
    int highestIndex = 0;
    double lowestHeight = 0;
    double highestHeight = 0;
    double startParam = 0;
    double endParam = 0;
    KWVector2<double> edgeNormal;
    KWVector2<double> startNormal;
    KWVector2<double> endNormal;
    double offset = 0;

    int count() const { return vertices.count(); }
    bool isEmpty() const { return vertices.count() == 0; }
    /// The vertex in outline coordinates.
    KWVector2<double> getPosition(int i) const;
    /// The vertex in the skeleton's space.
    KWVector2<double> getSkeletonPosition(int i) const;
    double height(int i) const;
    /// Where the vertex lies along the edge, for blending its end normals.
    double fraction(int i) const;

    void moveUp(VxStraightCursor& c) const;
    void moveDown(VxStraightCursor& c) const;
    void find(VxStraightCursor& c, double h) const;

private:
    int step(int i, int by) const;
};

/// Sweeps the profile of `parameters` along the skeleton of the shoe set:
/// one mesh per run of profile pieces of one facet, added to the group.
/// @throws KWException "NULL shoeSet", "NULL skel"
VX_EXPORT void vxDoStraightExtrude(VxShoeSet* set, VxGroup* group, const VxExtrusionParameters& parameters);
