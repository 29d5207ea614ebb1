#pragma once

#include <Vantrix/Bezier.h>
#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDataStream.h>
#include <Vantrix/VxEdgeInterval.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <iosfwd>

class VxOutline;
class VxLoop;
class VxEdgePtr;

/// How `sand` treats a sharp corner: 1 a quadratic edge with the old corner
/// as control point, 2 a straight cut; 0 cuts only corners sharper than a
/// right angle.
enum VxCornerStyle : int {
    kVxCornerNone = 0,
    kVxCornerRound = 1,
    kVxCornerCut = 2,
};

/// A functor over point indices: edges hand it each of their indices to
/// read or rewrite.
class VX_EXPORT VxIndexOperator {
public:
    virtual ~VxIndexOperator();
    virtual void operator()(int& index) = 0;
};

/// Renumbers indices after a point was removed: those at or above the
/// deleted index move down by one.
class VX_EXPORT IndexDeleteOperator : public VxIndexOperator {
public:
    explicit IndexDeleteOperator(int deleted) : _deleted(deleted) {}
    void operator()(int& index) override;

private:
    int _deleted;
};

/// Renumbers indices when point `from` merges into point `to` and is then
/// removed; `changed` tells whether an index of the visited edge moved.
class VX_EXPORT IndexMergeOperator : public VxIndexOperator {
public:
    IndexMergeOperator(int from, int to) : _from(from), _to(to) {}
    void operator()(int& index) override;

    bool changed = false;

private:
    int _from;
    int _to;
};

/// An edge of an outline between two of its points, by index, linked to
/// the edges before and after it in its loop.
class VX_EXPORT VxEdge : public VxSerializable {
public:
    ~VxEdge() override;

    virtual int startIndex() const { return _start; }
    virtual int endIndex() const { return _end; }
    /// The positions of the start and the end among the edge's own points.
    virtual int startPoint() const = 0;
    virtual int endPoint() const = 0;
    /// The start and end coordinates in the outline's point list.
    virtual KWVector2<double>& start() const;
    virtual KWVector2<double>& end() const;
    virtual VxEdge* prevEdge() const { return _prev; }
    virtual VxEdge* nextEdge() const { return _next; }
    /// The outline's only edge ending where this one starts (null for none
    /// or several), and the only one starting where this one ends.
    virtual VxEdge* findPrevEdge() const;
    virtual VxEdge* findNextEdge() const;
    virtual int numPoints() const = 0;
    virtual KWVector2<double> point(int p) const = 0;
    virtual int pointIndex(int p) const = 0;
    /// Whether the index is one of the edge's points (control points too).
    virtual bool usesPoint(int index) const;
    virtual KWVector2<double> interpolate(double t) const = 0;
    /// A box holding the edge's points over the parameters t.
    virtual VxEdgeInterval2 interpolate(const VxEdgeInterval& t) const = 0;
    virtual KWVector2<double> deriv(double t) const = 0;
    /// The unit tangent at t (the derivative itself when shorter than 1e-7).
    virtual KWVector2<double> tangent(double t) const;
    /// The derivative of the unit tangent.
    virtual KWVector2<double> dtangent(double t) const = 0;
    /// Issues the edge's vertices (the caller opens the primitive).
    virtual void draw() const = 0;
    virtual void print(std::ostream& out) const = 0;

    /// The nearest point over [tmin, tmax] (a line: the perpendicular foot
    /// on the infinite line); whether it is usable.
    virtual bool foot(const KWVector2<double>& p, double tmin, double tmax, KWVector2<double>& foot,
                      double& t) const = 0;
    /// The distance from p to the edge, ends included; t receives the
    /// parameter of the nearest point.
    virtual double distanceToPoint(const KWVector2<double>& p, double& t) const = 0;
    virtual bool intersectsCircle(const KWVector2<double>& centre, double radius) const = 0;
    /// Signed curvature (positive where the edge turns clockwise) and its
    /// derivative.
    virtual double curvature(double t) const = 0;
    virtual double dcurvature(double t) const = 0;
    /// Replaces `list` with the parameters where the curvature peaks.
    virtual void findMaxCurvature(KWArray<double>& list) const = 0;
    /// Moves a quadratic's control point so that the start (end) tangent
    /// follows d. @throws KWUnsupportedOperationException for a line.
    virtual void setStartDeriv(const KWVector2<double>& d);
    virtual void setEndDeriv(const KWVector2<double>& d);
    /// The tangent turned clockwise, (y, −x), and its derivative.
    virtual KWVector2<double> normal(double t) const;
    virtual KWVector2<double> dnormal(double t) const;
    /// The turn at the joint with the previous (next) edge: 0 smooth within
    /// the tolerance, 1 a right turn, −1 a left turn, 2 no neighbour.
    /// @throws KWIllegalArgumentException "NaN"
    virtual int startBend(float tolerance) const;
    virtual int endBend(float tolerance) const;
    /// Whether other is reached from this edge through smooth joints only.
    virtual bool continuousWith(const VxEdgePtr& other) const;
    virtual bool isLinear() const { return numPoints() == 2; }
    virtual void visitPointIndices(VxIndexOperator& op) = 0;

    /// The component-wise hull of two 2-D intervals.
    static VxEdgeInterval2 hull(const VxEdgeInterval2& a, const VxEdgeInterval2& b);

    /// Links e as the next edge; returns the old next, which loses its
    /// link back. `setPrev` is the mirror.
    VxEdge* setNext(VxEdge* e);
    VxEdge* setPrev(VxEdge* e);
    /// Inserts e after (before) this edge, in this edge's loop and outline.
    void spliceNext(VxEdge* e);
    void splicePrev(VxEdge* e);

    VxLoop* loop() const { return _loop; }
    void setLoop(VxLoop* loop) { _loop = loop; }
    VxOutline* outline() const { return _outline; }
    void setOutline(VxOutline* outline) { _outline = outline; }
    void setStartIndex(int index) { _start = index; }
    void setEndIndex(int index) { _end = index; }

protected:
    VxEdge() = default;
    VxEdge(VxOutline* outline, int start, int end) : _start(start), _end(end), _outline(outline) {}

    int _start = -1;
    int _end = -1;
    VxEdge* _prev = nullptr;
    VxEdge* _next = nullptr;
    VxLoop* _loop = nullptr;
    VxOutline* _outline = nullptr;

    friend class VxOutline;
};

/// A straight edge.
class VX_EXPORT VxLineEdge : public VxEdge {
public:
    VxLineEdge() = default;
    VxLineEdge(VxOutline* outline, int start, int end) : VxEdge(outline, start, end) {}

    int startPoint() const override { return 0; }
    int endPoint() const override { return 1; }
    int numPoints() const override { return 2; }
    /// @throws KWIllegalArgumentException "VxLineEdge::point(int p)"
    KWVector2<double> point(int p) const override;
    /// @throws KWIllegalArgumentException "VxLineEdge::pointIndex(int p)"
    int pointIndex(int p) const override;
    KWVector2<double> interpolate(double t) const override;
    /// The hull of the points at the two ends of t.
    VxEdgeInterval2 interpolate(const VxEdgeInterval& t) const override;
    KWVector2<double> deriv(double t) const override;
    KWVector2<double> dtangent(double) const override { return {}; }
    void draw() const override;
    /// "VxLineEdge ( start end )"
    void serialize(VxOutputStream& out) override;
    static VxSerializable* create(VxInputStream& in);
    /// "line(s [x,y],e [x,y])"
    void print(std::ostream& out) const override;
    bool foot(const KWVector2<double>& p, double tmin, double tmax, KWVector2<double>& foot,
              double& t) const override;
    double distanceToPoint(const KWVector2<double>& p, double& t) const override;
    bool intersectsCircle(const KWVector2<double>& centre, double radius) const override;
    double curvature(double) const override { return 0; }
    double dcurvature(double) const override { return 0; }
    void findMaxCurvature(KWArray<double>& list) const override;
    void visitPointIndices(VxIndexOperator& op) override;
};

/// A quadratic Bézier edge with a control point.
class VX_EXPORT VxQuadEdge : public VxEdge {
public:
    VxQuadEdge() = default;
    VxQuadEdge(VxOutline* outline, int start, int control, int end) : VxEdge(outline, start, end), _control(control)
    {
    }

    int controlIndex() const { return _control; }
    void setControlIndex(int index) { _control = index; }

    int startPoint() const override { return 0; }
    int endPoint() const override { return 2; }
    int numPoints() const override { return 3; }
    /// @throws KWIllegalArgumentException "VxQuadEdge::point(int p)"
    KWVector2<double> point(int p) const override;
    /// @throws KWIllegalArgumentException "VxQuadEdge::pointIndex(int p)"
    int pointIndex(int p) const override;
    bool usesPoint(int index) const override;
    KWVector2<double> interpolate(double t) const override;
    /// The hull of the points at the two ends of t, widened in each
    /// coordinate by the curve's extremum when it lies inside t.
    VxEdgeInterval2 interpolate(const VxEdgeInterval& t) const override;
    KWVector2<double> deriv(double t) const override;
    KWVector2<double> dtangent(double t) const override;
    /// 41 vertices at t = 0, 0.025, … 1.
    void draw() const override;
    /// "VxQuadEdge ( start end control )"
    void serialize(VxOutputStream& out) override;
    static VxSerializable* create(VxInputStream& in);
    /// "quad(s [x,y],c [x,y],e [x,y])"
    void print(std::ostream& out) const override;
    bool foot(const KWVector2<double>& p, double tmin, double tmax, KWVector2<double>& foot,
              double& t) const override;
    double distanceToPoint(const KWVector2<double>& p, double& t) const override;
    bool intersectsCircle(const KWVector2<double>& centre, double radius) const override;
    double curvature(double t) const override;
    double dcurvature(double t) const override;
    void findMaxCurvature(KWArray<double>& list) const override;
    void setStartDeriv(const KWVector2<double>& d) override;
    void setEndDeriv(const KWVector2<double>& d) override;
    void visitPointIndices(VxIndexOperator& op) override;
    /// The nearest point over [tmin, tmax] among the stationary points of
    /// the distance (and the ends when `includeEnds`); not a number, t
    /// untouched, when there is none.
    virtual double distanceToPoint(const KWVector2<double>& p, double& t, double tmin, double tmax,
                                   bool includeEnds) const;

private:
    int _control = -1;
};

/// A chain of edges, open or closed, placed in the hierarchy of the
/// outline's loops (outer contours, holes, islands).
class VX_EXPORT VxLoop : public VxSerializable {
public:
    /// "VxLoop ( 2 depth head closed parent )"
    void serialize(VxOutputStream& out) override;
    /// Reads a loop record (version 1 has no depth); the head is read but
    /// left for the outline reader to set.
    static VxSerializable* create(VxInputStream& in);

    VxEdge* head = nullptr;
    KWArray<VxLoop*> children;
    VxLoop* parent = nullptr;
    bool closed = false;
    VxOutline* outline = nullptr;
    int depth = 1;
};

/// A non-owning handle on an edge; dereferencing a null one throws
/// KWNullPointerException.
class VX_EXPORT VxEdgePtr {
public:
    VxEdgePtr(VxEdge* edge = nullptr) : _edge(edge) {}
    VxEdge* operator->() const;
    VxEdge& operator*() const;
    VxEdge* get() const { return _edge; }
    explicit operator bool() const { return _edge != nullptr; }
    bool operator==(const VxEdgePtr& other) const { return _edge == other._edge; }

private:
    VxEdge* _edge;
};

/// A non-owning handle on a loop with the loop operations (no null check).
class VX_EXPORT VxLoopPtr {
public:
    VxLoopPtr(VxLoop* loop = nullptr) : _loop(loop) {}
    VxLoop* operator->() const { return _loop; }
    VxLoop* get() const { return _loop; }
    explicit operator bool() const { return _loop != nullptr; }

    /// The head when closed, else the earliest edge of the chain.
    VxEdge* edge() const;
    /// Recomputes the closed flag by walking the chain from the head.
    void checkClosed() const;
    /// The box of every point of every edge, walking round from the first
    /// edge. @throws KWNullPointerException on an open loop.
    KWRect<double> bounds() const;
    /// Places the loop under `parent` (depth parent's + 1) or at depth 0.
    /// @throws KWException "VxLoopPtr::setParent: circular" for a cycle in
    /// the parent's chain (the depth is set by then).
    void setParent(const VxLoopPtr& parent) const;
    /// Treats every corner of the loop that is not smooth.
    void sand(VxCornerStyle style) const;
    /// Cuts the corner between current and next about 0.1 units from it
    /// along each edge (never past either edge's middle).
    void limitMitre(VxEdgePtr current, VxEdgePtr next, VxCornerStyle style) const;

private:
    VxLoop* _loop;
};

/// The index of the point two edges share at their ends, else -1.
VX_EXPORT int sharedPoint(const VxEdgePtr& a, const VxEdgePtr& b);

/// Appends one curve per edge of the loop, from its head round to it.
/// @throws KWNullPointerException for an open loop.
VX_EXPORT void convertFromLoopToBezier(VxLoop* loop, KWArray<PlaneBezier>& curves);
/// +1 when the curves run clockwise with y up, −1 counter-clockwise, 0 when
/// `depth` halvings do not decide.
VX_EXPORT int winding(const KWArray<PlaneBezier>& curves, int depth);

/// The display-list tessellator's callbacks: glBegin, glVertex2dv, glEnd.
VX_EXPORT void begingl(int type);
VX_EXPORT void vertex2dv(double* v);
VX_EXPORT void endgl();

/// A bevel profile's points, for the insets where its pieces meet.
class VX_EXPORT VxProfile {
public:
    KWArray<KWVector2<double>> points;
    /// The distinct first coordinates of the points, ascending.
    void joints(KWArray<double>& list) const;
};

/// A planar shape: points, edges between them by index, and the loops the
/// edges chain into. Owns its edges and loops.
class VX_EXPORT VxOutline : public VxSerializable {
public:
    VxOutline() = default;
    ~VxOutline() override;
    VxOutline(const VxOutline&) = delete;
    VxOutline& operator=(const VxOutline&) = delete;

    KWArray<KWVector2<double>> points;
    KWArray<VxEdge*> edges;
    KWArray<VxLoop*> loops;
    /// Filled rather than outlined drawing.
    bool fill = false;

    int addPoint(const KWVector2<double>& p);
    int addLine(int start, int end);
    int addQuad(int start, int control, int end);
    /// Links the edge to its neighbours by index, puts it in a loop (a new
    /// one when it has no neighbour with one) and appends it; returns its
    /// position in the edge list.
    int insertEdgeRef(VxEdge* edge);

    int numPoints() const { return points.count(); }
    int numEdges() const { return edges.count(); }
    int numLoops() const { return loops.count(); }
    VxEdge* edge(int position) const { return edges[position]; }
    VxLoop* loop(int position) const { return loops[position]; }

    /// The only edge starting at index (null for none or several); the
    /// position of the first match goes to `position` either way.
    VxEdge* getEdgeWithStart(int index, int* position = nullptr) const;
    VxEdge* getEdgeWithEnd(int index) const;
    /// Every edge starting or ending at the index, in list order.
    void getEdgesForPoint(int index, KWArray<VxEdgePtr>& out) const;
    /// False (rect untouched) without points.
    bool bbox(KWRect<double>& rect) const;

    void deleteEdge(int position);
    void deletePoint(int index);
    /// Merges point `from` into `to`, relinks the edges that changed and
    /// returns the merged point's final index.
    int mergePoint(int from, int to);
    /// Removes every occurrence of the loop from the list (edges untouched).
    void deleteLoop(VxLoop* loop);
    /// Empties the loop list.
    void findLoops();
    void makeLoops() {}

    /// Sands every loop (see VxLoopPtr::sand).
    void sand(VxCornerStyle style);
    /// Finds which closed loop lies inside which by scan lines and sets
    /// parents, children and depths (all flattened to depth 0 when the
    /// nesting is inconsistent), then fixes the orientations.
    /// @throws KWUnsupportedOperationException "not implemented yet" for an
    /// edge of neither two nor three points.
    void buildLoopHierarchy();
    /// Reverses every loop that runs counter-clockwise (y up).
    /// @throws KWNullPointerException for an open loop.
    void fixupLoopOrientations();
    /// Replaces the content by one closed clockwise loop: a w × h rectangle
    /// centred on the origin with corners of radius r.
    void roundedRectangle(double w, double h, double r);

    /// Compiles the outline into a new GL display list on the current
    /// context and returns its name (the caller deletes it): with `fill`
    /// set the closed loops tessellated into triangles (curved edges by
    /// four samples between their ends), otherwise every loop as a line
    /// loop through the same vertices.
    unsigned tessellate();
    /// Draws, in immediate mode, the band that the profile segment from a to
    /// b (offset across the outline, depth; normals na and nb) sweeps along
    /// every loop, quad strips with `fill` set, lines otherwise. Details of
    /// the joint at the point debugPoint go to the standard error stream.
    void bevel(const KWVector2<double>& a, const KWVector2<double>& na, const KWVector2<double>& b,
               const KWVector2<double>& nb, int debugPoint);
    /// The same with the segment's own normal (a.y − b.y, b.x − a.x) at both
    /// ends.
    void bevel(const KWVector2<double>& a, const KWVector2<double>& b, int debugPoint);

    /// Writes the outline record: points, then each loop with its edges.
    void serialize(VxOutputStream& out) override;
    /// Reads an outline record after its class name. A stream that places
    /// an edge or a loop twice is refused with KWIOException; on any
    /// failure everything the read made is freed.
    static VxOutline* create(VxInputStream& in);

private:
    VxLoop* newLoop(VxEdge* head);
};
