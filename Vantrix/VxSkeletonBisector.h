#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxOutline.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace roofline {
class PolychainVector;
class StraightSkeleton;
} // namespace roofline

class VxLoopSegment;
class VxShoeSet;

/// A failure of the medial-axis construction; it names the corner points and
/// edges of the shoes it was raised for.
class VX_EXPORT VxMedialAxisException : public KWException {
public:
    explicit VxMedialAxisException(const KWString& message) : KWException(message) {}
    ~VxMedialAxisException() override;
    KWString className() const override;

    void addShoe(const class VxShoe& shoe);

    KWArray<int> points;
    KWArray<VxEdgePtr> edges;
};

/// An ordered pair of parameters; a new one is (1, 0).
struct VxShoeSegment {
    double first = 1.0;
    double second = 0.0;
    bool operator<(const VxShoeSegment& o) const
    {
        return first < o.first || (first == o.first && second < o.second);
    }
};

/// One side of a loop segment.
struct VX_EXPORT VxShoeSide {
    /// The corner's index in the outline's points; −1 when this side is no
    /// corner.
    std::int32_t pointIndex = -1;
    KWArray<VxShoeSegment> shoeSegments;
    bool smoothAtEnd = false;
    bool smoothAtStart = false;
    KWVector2<double> startNormal;
    KWVector2<double> endNormal;
    /// From the start normal to the end normal, in [−π, π].
    double sweepAngle = 0;
};

/// One side of a loop segment, seen from the region it faces: side 0 looks
/// into the loop, side 1 out of it, with its parameters running backwards.
class VX_EXPORT VxShoe {
public:
    VxShoe() = default;
    VxShoe(VxLoopSegment* segment, std::int32_t side) : segment(segment), side(side) {}

    VxLoopSegment* segment = nullptr;
    std::int32_t side = -1;

    bool isEmpty() const { return segment == nullptr; }
    bool operator==(const VxShoe& o) const { return segment == o.segment && side == o.side; }
    bool operator!=(const VxShoe& o) const { return !(*this == o); }

    /// @throws VxMedialAxisException "shoe: invalid direction"
    VxShoeSide& shoe() const;
    /// Whether the segment is a corner (no edge).
    bool isCorner() const;
    /// The neighbouring shoes along the shoe's own direction, stepping over
    /// one empty side.
    VxShoe prev() const;
    VxShoe next() const;
    /// The shoe's parameter range in its own direction.
    double startParam() const;
    double endParam() const;

    /// Corner sides: the normals at the two ends and the sweep between them;
    /// smoothness flags of the neighbours.
    void init();
    const KWVector2<double>* point() const;
    KWVector2<double> normal(double t) const;
    KWVector2<double> dnormal(double t) const;
    KWVector2<double> deriv(double t) const;
    KWVector2<double> tangent(double t) const;
    /// @throws VxMedialAxisException "points have no curvature" on a corner.
    double curvature(double t) const;
    double radiusOfCurvature(double t) const;
    KWVector2<double> interpolate(double t) const;
    bool intersectsCircle(const KWVector2<double>& centre, double radius) const;
    bool foot(const KWVector2<double>& p, KWVector2<double>& foot, double& t) const;
    void signedDistance(const KWVector2<double>& p, KWVector2<double>& foot, double& t, double& distance) const;
    bool smooth(int side) const;
    bool smooth(int side, double radius);
    void sortSegments();
    [[noreturn]] void except(const char* message);
};

/// A piece of one loop edge between two parameters, or a corner point.
class VX_EXPORT VxLoopSegment {
public:
    VxOutline* outline = nullptr;
    VxEdgePtr edge;
    VxLoopSegment* next = nullptr;
    VxLoopSegment* prev = nullptr;
    double startParam = 0;
    double endParam = 1;
    VxShoeSide sides[2];
    std::int32_t setIndex = -1;

    bool isCorner() const { return !edge; }
    /// The shoe on `side`.
    VxShoe shoe(int side) { return VxShoe(this, side); }
    /// Initialises both sides and the smoothness of the join with prev.
    void init();
    bool foot(const KWVector2<double>& p, KWVector2<double>& foot, double& t) const;
    bool intersectsCircle(const KWVector2<double>& centre, double radius) const;
};

/// Where the flattened loops of a shoe set meet its straight skeleton: for
/// every edge segment its curve and flattened points with their skeleton
/// input vertices, and for every input vertex the segment and parameter it
/// lies on.
class VX_EXPORT CurveToSkeleton {
public:
    using Curve = PlaneBezier;
    using Key = std::pair<std::int32_t, std::int32_t>;

    struct VX_EXPORT SegmentInfo {
        Curve curve;
        double startParam = 0;
        double endParam = 1;
        std::vector<KWVector2<double>> points;
        std::vector<double> params;
        std::vector<std::uint32_t> vertices;
        VxLoopSegment* segment = nullptr;

        /// The parameters at p and q when they are neighbours (either
        /// order) of the vertex list.
        bool findParamsForInputEdge(const std::pair<unsigned long, unsigned long>& edge, double& t0,
                                    double& t1) const;
    };

    struct PointInfo {
        KWVector2<double> position;
        double param = 0;
        std::int32_t loop = -1;
        std::int32_t segment = -1;
    };

    CurveToSkeleton() = default;
    ~CurveToSkeleton();
    CurveToSkeleton(const CurveToSkeleton&) = delete;
    CurveToSkeleton& operator=(const CurveToSkeleton&) = delete;

    void addLoop();
    Key addSegment(const Curve& curve, double start, double end);
    SegmentInfo& getSegment(const Key& key) { return loops[key.first][key.second]; }
    const SegmentInfo& getSegment(const Key& key) const { return loops[key.first][key.second]; }

    /// The shoe that carries the input edge p → q, with the parameters of p
    /// and q on it; the empty shoe when none does.
    /// @throws KWException "CurveToSkeleton pi0 segment not setup" (pi1)
    VxShoe getShoeForInputVertices(const std::pair<unsigned long, unsigned long>& edge, double& t0,
                                   double& t1) const;

    void buildCurveToSkeleton(const roofline::PolychainVector& chains);
    void perLoop_buildCurveToSkeleton(const roofline::PolychainVector& chains);

    std::vector<std::vector<SegmentInfo>> loops;
    std::vector<PointInfo> points;
    std::map<VxLoopSegment*, Key> segmentMap;
    KWMatrix44Tmpl<double> toSkeleton;
    KWMatrix44Tmpl<double> fromSkeleton;
    /// Owned.
    roofline::StraightSkeleton* skeleton = nullptr;
};

/// The regions of an outline: one set per loop, nested like the loops, under
/// a root set for the whole outline. A set's shoes bound its region: the
/// inner sides of its loop and the outer sides of its children's loops.
class VX_EXPORT VxShoeSet {
public:
    VxShoeSet() = default;
    /// A root set over every loop of the outline.
    explicit VxShoeSet(VxOutline* outline);
    ~VxShoeSet();
    VxShoeSet(const VxShoeSet&) = delete;
    VxShoeSet& operator=(const VxShoeSet&) = delete;

    void setOutline(VxOutline* outline);
    /// The child set of a loop (null when it has no edge).
    VxShoeSet* addLoop(const VxLoopPtr& loop);
    void addSegment(VxLoopSegment* segment);
    VxOutline* getOutline() const;
    /// Flattens the loops, computes their straight skeleton and links its
    /// vertices to the curves; once.
    void constructSkeleton();

    VxLoop* loop = nullptr;
    VxShoeSet* parent = nullptr;
    KWArray<VxShoeSet*> children;
    KWArray<VxLoopSegment*> segments;
    KWArray<VxShoe> shoes;
    CurveToSkeleton* skeleton = nullptr;
    VxOutline* outline = nullptr;
};
