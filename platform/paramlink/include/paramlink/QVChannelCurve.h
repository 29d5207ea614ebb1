#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <vector>

class KWUUID;
class QVChannelBool;
class QVChannelFactory;
class QVChannelDouble;
class QVChannelVertexFolder;

/// A reference to one control point of a curve channel: the point's X and
/// Y folders. Valid while the point exists (QVChannelCurve::hasVertex).
struct QVVertex2D {
    QVChannelVertexFolder* x = nullptr;
    QVChannelVertexFolder* y = nullptr;

    bool isNull() const { return x == nullptr; }
    friend bool operator==(const QVVertex2D&, const QVVertex2D&) = default;
};

/// One cubic Bézier piece of a curve: start, two controls, end.
struct PL_EXPORT QVCurveSegment {
    KWVector2<double> p0, c0, c1, p1;
    KWVector2<double> pointAt(double u) const;
};

/// A plane outline made of animatable control points.
///
/// The channel holds a vertices folder (channel 1) with two
/// QVChannelVertexFolder per control point, in point order: the point's X
/// folder (channel 1), then its Y folder (channel 2). Each holds the
/// coordinate (channel 2) and the same coordinate of the input and output
/// tangents (4 and 5, offsets from the point). The X folder also holds the
/// point's enabled switch (6), lock (7) and bias (8). Behaviours hang their
/// curve nodes on these channels, so every value below is read through the
/// chains.
///
/// Kinds of curve (saved codes): 1 linear, 4 Bézier (the tangents; a point
/// without a tangent heads a third of the way straight for its neighbour,
/// so flat points give the polygon, linear in parameter), 10 the
/// legacy uniform cubic B-spline (the points are its control polygon; it
/// passes through the first and last point of an open curve), 12 the
/// Catmull–Rom spline through the points. Any other kind draws as 1.
///
/// Parameters: the curve's parameter at enabled control point k (k-th in
/// point order among the enabled points) is k; between two points it runs
/// with the Bézier parameter of the piece. A closed curve adds the piece from
/// its last enabled point back to its first, so its range is [0, n]; an open
/// one has [0, n − 1].
///
/// Threads: edits on the main thread; the queries (positions, pieces,
/// samples) may run on any thread while no edit changes the point list.
class PL_EXPORT QVChannelCurve : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    static constexpr std::uint32_t kVerticesFolderID = 1;
    static constexpr std::uint32_t kXFolderID = 1;
    static constexpr std::uint32_t kYFolderID = 2;
    static constexpr std::uint32_t kEnabledID = 6;
    static constexpr std::uint32_t kLockedID = 7;
    static constexpr std::uint32_t kBiasID = 8;
    /// Fold flag of a point's X folder: the shape's behaviours leave the
    /// point alone (next to the tangent flags of QVChannelFlags.h).
    static constexpr std::uint32_t kBehaviorsOffFoldFlag = 0x4000000;

    static constexpr std::uint32_t kKindLinear = 1;
    static constexpr std::uint32_t kKindBezier = 4;
    static constexpr std::uint32_t kKindOldBSpline = 10;
    static constexpr std::uint32_t kKindBSpline = 12;

    /// At most this many samples from getCurve.
    static constexpr std::size_t kMaxSamples = std::size_t(1) << 20;
    /// getCurve's largest distance between the outline and its samples.
    static constexpr double kChordTolerance = 0.1;

    QVChannelCurve(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                   std::uint64_t flags);
    QVChannelCurve(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelCurve(const QVChannelCurve& other, QVChannelFolder* parent);
    ~QVChannelCurve() override;

    QVChannelBase* clone() const override;
    bool assign(const QVChannelBase* other) override;

    // --- Points ---------------------------------------------------------------------

    QVChannelFolder* getVerticesFolder() const { return _vertices; }
    std::size_t getNumberOfVertices() const;
    QVVertex2D getVertex(std::size_t index) const;
    /// The point at index (clamped to the last one) at t; null when empty.
    QVVertex2D getVertex(std::size_t index, const CMTime& t) const;
    bool hasVertex(const QVVertex2D& vertex) const;
    /// The index of the point, or −1.
    int getVertexIndex(const QVVertex2D& vertex) const;
    /// The point that a channel below the vertices folder belongs to, or −1.
    int getVertexIndexForChannel(const QVChannelBase* channel) const;
    QVVertex2D getFirstVertex() const;
    QVVertex2D getLastVertex() const;

    /// Appends a point at (x, y) (its initial value; keyed at t when the
    /// channel's animation records keys).
    QVVertex2D appendVertex(const CMTime& t, double x, double y);
    /// Inserts a point before `index` (appends beyond the end).
    QVVertex2D insertVertex(std::size_t index, const CMTime& t, double x, double y);
    /// Inserts a point at (x, y) into the piece that the outline parameter
    /// lies on at t: after the enabled point floor(parameter) (first for a
    /// parameter below 0, appended past the last point or for a parameter
    /// that is no number). Its tangents are 0.
    QVVertex2D insertVertexAtParameter(const CMTime& t, double x, double y, double parameter);
    bool deleteVertex(const QVVertex2D& vertex);
    void deleteAllVertices();

    void getVertexValue(std::size_t index, const CMTime& t, double& x, double& y) const;
    /// `userEdit`: the user moved the point (the change is reported as the
    /// user's edit of the coordinates, as a value typed or dragged is).
    void setVertexValue(std::size_t index, const CMTime& t, double x, double y, bool userEdit = false);
    void setVertexValueX(std::size_t index, const CMTime& t, double x, bool userEdit = false);
    void setVertexValueY(std::size_t index, const CMTime& t, double y, bool userEdit = false);
    void getInputTangent(std::size_t index, const CMTime& t, double& dx, double& dy) const;
    void getOutputTangent(std::size_t index, const CMTime& t, double& dx, double& dy) const;
    /// `userEdit`: the user moved the handle (reported as the user's edit of
    /// the tangent, as for a point).
    void setInputTangent(std::size_t index, const CMTime& t, double dx, double dy, bool userEdit = false);
    void setOutputTangent(std::size_t index, const CMTime& t, double dx, double dy, bool userEdit = false);
    void offsetVertex(std::size_t index, const CMTime& t, double dx, double dy);

    bool isVertexEnabled(std::size_t index, const CMTime& t) const;
    void enableVertex(std::size_t index, const CMTime& t, bool on);
    bool isVertexLocked(std::size_t index) const;
    void lockVertex(std::size_t index, bool on);
    double getVertexBias(std::size_t index, const CMTime& t) const;
    void biasVertex(std::size_t index, const CMTime& t, double bias);
    void offsetBiasVertex(std::size_t index, const CMTime& t, double offset);
    /// Whether the shape's behaviours act on the point (the default), and
    /// the switch; kept with the point (a fold flag of its X folder).
    bool isVertexhasBehaviorsEnabled(const QVVertex2D& vertex) const;
    void enableBehaviorForVertex(const QVVertex2D& vertex, bool on);
    /// Indices of the enabled points at t, in point order.
    std::vector<std::size_t> getEnabledVerticesList(const CMTime& t) const;

    /// Whether both tangents of the point are zero (within 1e-7) at t.
    bool isVertexFlattened(std::size_t index, const CMTime& t) const;
    bool isFlattened(const CMTime& t) const;
    void flattenVertex(std::size_t index, const CMTime& t);
    void flatten(const CMTime& t);

    // --- Tangent handles ------------------------------------------------------------
    //
    // A point's two tangents are joined unless broken: moving one handle
    // through setTangentHandle or setTangents45 turns the other to the
    // opposite direction. An unweighted point's other tangent takes the
    // moved one's length; a weighted one keeps its own length (the length
    // saved by saveTangents when there is one). The low-level tangent
    // setters above leave the other tangent alone. Broken and weighted are
    // fold flags of the point's X folder, so they are saved and copied with
    // it; a new point is joined and unweighted.

    bool areTangentsBroken(std::size_t index) const;
    /// Breaks (true) or joins the tangents; neither changes a tangent.
    void breakTangents(std::size_t index, bool on);
    bool areTangentsWeighted(std::size_t index) const;
    void weightTangents(std::size_t index, bool on);
    /// Remembers the point's tangents at t (before a drag).
    void saveTangents(std::size_t index, const CMTime& t);
    /// The tangents saveTangents remembered for the point; false when none,
    /// or when points were added, deleted or reordered since.
    bool getSavedTangents(std::size_t index, KWVector2<double>& in, KWVector2<double>& out) const;
    /// Sets the end of the input (true) or output handle to (x, y), the
    /// tangent being the handle end minus the point; a joined partner
    /// follows. `userEdit`: the user dragged the handle (the moved tangent is
    /// reported as the user's edit).
    void setTangentHandle(std::size_t index, const CMTime& t, double x, double y, bool input, bool userEdit = false);
    /// Turns the other tangent opposite the input (true) or output tangent,
    /// with its length as a joined partner's.
    void alignTangents(std::size_t index, const CMTime& t, bool input);
    /// Sets a handle end like setTangentHandle; when `constrain` is not 0
    /// the tangent keeps its length and turns to the nearest multiple of
    /// `stepDegrees` (45 when not positive and finite). `input` is 0.0 for
    /// the output and anything else for the input tangent.
    void setTangents45(std::size_t index, const CMTime& t, double x, double y, double constrain, double input,
                       double stepDegrees);
    /// The parameter of the outline point nearest (x, y) at t, and its
    /// distance; false without points.
    bool getParameterU(const CMTime& t, std::uint32_t kind, bool closed, double x, double y, double& u,
                       double& distance) const;

    // --- Outline state --------------------------------------------------------------

    bool isClosed() const { return _closed.load(std::memory_order_acquire); }
    void closeCurve();
    void openCurve();
    /// Opens the curve at a point: that point becomes the first one.
    void openCurveAt(std::size_t index);
    /// After the point list changed by opening at a point: nothing is cached
    /// here, kept for callers that refresh derived animation.
    virtual void refreshAnimation();
    std::uint32_t getCurveKind() const { return _kind.load(std::memory_order_acquire); }
    void setCurveKind(std::uint32_t kind) { _kind.store(kind, std::memory_order_release); }

    /// The largest number of keyframes of any point channel.
    std::size_t getNumberOfKeyframes() const;
    /// Some point channel (position or tangent) has keys: the outline is
    /// animated.
    bool hasKeypoints() const { return getNumberOfKeyframes() != 0; }
    /// Every point channel (positions and tangents) gets a key at t holding
    /// its value there, so that the whole outline is kept at t.
    void addKeypointAt(const CMTime& t);
    /// The hash of the channel's whole animation (getHash), kept while no
    /// curve of the process publishes a change and the point list stays:
    /// asking again for an unchanged outline costs two counter reads.
    KWHash128 getAnimationHash() const;
    bool hasMoreThanOneKeypoint() const { return getNumberOfKeyframes() > 1; }

    // --- Edits of the whole outline -------------------------------------------------

    /// Reverses the point order, swapping every point's two tangents (their
    /// animation and curve nodes go with them).
    void reverseWindingOrder();
    /// Points p become M·(p − pivot) + pivot at t, tangents M's linear part.
    void transformCurve(const CMTime& t, const KWMatrix44Tmpl<double>& matrix, const KWVector2<double>& pivot);
    void offsetCurve(const CMTime& t, double dx, double dy);
    /// Makes every point channel's value at t its default.
    void setDefaultAtCurrentTime(const CMTime& t);

    // --- Parametric queries ---------------------------------------------------------

    /// The parameter of a point (its rank among the enabled points at t).
    double getVertexParametricValue(std::size_t index, const CMTime& t) const;
    void getParametricRange(const CMTime& t, double& minimum, double& maximum) const;
    double getMinParametricValue(const CMTime& t) const;
    double getMaxParametricValue(const CMTime& t) const;
    /// The Bézier pieces of the outline at t for a kind (closed as isClosed).
    std::vector<QVCurveSegment> getSegments(const CMTime& t, std::uint32_t kind) const;
    std::vector<QVCurveSegment> getSegments(const CMTime& t, std::uint32_t kind, bool closed) const;
    /// The point at parameter u (clamped to the range); false without points.
    bool getCurveValueWithParameter(const CMTime& t, std::uint32_t kind, double u, double& x, double& y) const;
    bool getCurveValueWithParameter(const CMTime& t, std::uint32_t kind, bool closed, double u, double& x,
                                    double& y) const;

    /// Samples the outline at t: parameters (point index + fraction), x and
    /// y, in the curve's own space. The matrix only sets the density: the
    /// chords stay within kChordTolerance of the outline as the matrix maps
    /// it. An open outline ends on its last point; a closed one does not
    /// repeat its first sample. At most kMaxSamples samples.
    void getCurve(const CMTime& t, std::uint32_t kind, const KWMatrix44Tmpl<double>* matrix,
                  std::vector<double>& parameters, std::vector<double>& x, std::vector<double>& y) const;
    void getCurve(const CMTime& t, std::uint32_t kind, bool closed, const KWMatrix44Tmpl<double>* matrix,
                  std::vector<double>& parameters, std::vector<double>& x, std::vector<double>& y) const;

protected:
    QVChannelVertexFolder* folder(std::size_t index, bool y) const;
    QVChannelBool* enabledChannel(std::size_t index) const;
    QVChannelBool* lockedChannel(std::size_t index) const;
    QVChannelDouble* biasChannel(std::size_t index) const;

    bool parseEnd(KWSerializerReadStream& stream) override;

private:
    void makeVerticesFolder();
    void pointsChanged() { _structure.fetch_add(1, std::memory_order_acq_rel); }
    struct Summary;
    void summarize(Summary& out) const;

    QVChannelFolder* _vertices = nullptr; // owned by this folder
    std::atomic<bool> _closed{false};
    std::atomic<std::uint32_t> _kind{kKindBezier};
    // What getAnimationHash and getNumberOfKeyframes keep, with the value
    // generation and point-list count they were taken at.
    std::atomic<std::uint64_t> _structure{1};
    mutable std::mutex _summaryLock;
    mutable std::uint64_t _summaryGeneration = 0;
    mutable std::uint64_t _summaryStructure = 0;
    mutable KWHash128 _summaryHash;
    mutable std::size_t _summaryKeyframes = 0;
    // Tangents remembered by saveTangents, by the point's X folder (main
    // thread, like every edit), with the point-list count they were taken
    // at: any change of the list forgets them.
    struct SavedTangents {
        KWVector2<double> in, out;
        std::uint64_t structure = 0;
    };
    std::map<const QVChannelVertexFolder*, SavedTangents> _savedTangents;
};

/// The factory of QVChannelCurve.
PL_EXPORT QVChannelFactory* getQVChannelCurve_FactoryBase();
