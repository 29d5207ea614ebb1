#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel3D.h>

#include <kernwell/KWVector3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QVSplinePath;

/// A point in space: a QVChannel3D (X, Y, Z) with position operations.
///
/// It also carries a motion-path switch: whether views draw and edit the
/// channel's animation as a path in the canvas. It is on for a new channel;
/// owners of positions that are offsets rather than places (an image's
/// offset, the corners of a four-corner channel) clear it. It changes
/// neither value nor file form, so clearing it keeps a channel in its
/// default state.
///
/// A second switch says whether the values are world coordinates rather
/// than coordinates in the space of the owning object (a point that stays
/// where it is in the scene whatever moves the object): controls that show
/// the point then place and drag it without the object's transform. It is
/// off for a new channel, copied with the channel and, like the motion-path
/// switch, belongs to the owner's set-up rather than to the file.
class PL_EXPORT QVChannelPosition3D : public QVChannel3D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelPosition3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                        std::uint32_t components = 3, const QVChannelImpl* impl = nullptr,
                        const QVChannelInfo* info = nullptr);
    QVChannelPosition3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags, std::uint32_t components = 3, const QVChannelImpl* impl = nullptr,
                        const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelPosition3D(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelPosition3D(const QVChannelPosition3D& other, QVChannelFolder* parent);
    ~QVChannelPosition3D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// Sets X, Y and Z at local time t (QVChannel3D::setValue).
    void setPosition(const CMTime& t, double x, double y, double z, bool userEdit = false);
    /// Adds dx, dy and dz to the position at t.
    void offsetPosition(double dx, double dy, double dz, const CMTime& t, bool userEdit = false);

    bool showsMotionPath() const { return _showsMotionPath; }
    void setShowsMotionPath(bool shows) { _showsMotionPath = shows; }

    bool usesWorldCoordinates() const { return _worldCoordinates; }
    void setUsesWorldCoordinates(bool world) { _worldCoordinates = world; }

    // --- Parametric paths ------------------------------------------------------
    //
    // A path channel holds one control point per key: the keys of X, Y and Z
    // at the parameters 0, 1, 2, ... (as times) give the point's coordinates
    // (see QVSplinePath). Measuring runs on any thread: the arc-length table
    // is built from the curves' published snapshots on first use after an
    // edit and published atomically; readers never wait. The time arguments
    // name the moment of the path's shape; a path here has one shape (its
    // keys are its control points), so every time gives the same answers.

    /// The parameter of X's last key in seconds (0 without keys).
    double getParametricRange() const;
    /// The arc length of the path.
    double getLength(const CMTime& t) const;
    /// The point at arc length `distance` from the path's start (clamped to
    /// the path) and its parameter in seconds. False, outputs untouched, for
    /// a path of fewer than two control points.
    bool getPositionReparametrizedWithRange(const CMTime& t, double distance, double& x, double& y, double& z,
                                            double& parameter) const;
    /// The measured path of the current curves (never null).
    std::shared_ptr<const QVSplinePath> getSplinePath() const;
    /// Measures the path anew from its control points (key i of each
    /// component sits at parameter i, so the measure is all there is to
    /// redo), e.g. after keys were read or written directly.
    void reparametrizeChannel();
    /// closeParametricCurve on X, Y and Z (QVChannel). False when X has
    /// fewer than two keys or a component refuses.
    bool closeParametricCurve();
    /// Puts a control point (x, y, z) on the path at curve parameter t, as
    /// Bezier keys of X, Y and Z between the points around t, their
    /// tangents along the chord of their neighbours; the points after it
    /// move up one parameter, so that point i stays at parameter i, and the
    /// path is measured again. Answers the new point's index (its keys'
    /// parameter), or -1 when t is not finite.
    int insertBezierPoint(const CMTime& t, double x, double y, double z);

    /// The binormal of the path at curve parameter t: the one of the
    /// control point that begins the segment holding t (the first point's
    /// before the path, the last one's after it). A point whose binormal
    /// was never set answers (0, 0, 1), the normal of the plane the layer's
    /// paths are drawn in. Kept with the point's keys through edits, moves
    /// and copies of the channel, and written to files as the "binormals"
    /// attribute (by control point index; only points whose binormal is not
    /// the default, and no attribute when there are none). Any thread: the
    /// set binormals are published as one table, replaced whole by each
    /// change.
    void getBinormals(const CMTime& t, double& x, double& y, double& z) const;
    /// Sets the binormal of the control point that getBinormals reads at t;
    /// nothing for a path without points or a vector that is not finite.
    /// Main thread.
    void setBinormals(const CMTime& t, double x, double y, double z);

    /// The orientation of a glyph laid on the path at arc length `distance`
    /// (clamped to the path), whose curve parameter is t: the rotations rx,
    /// ry and rz (the scene's rotation order) that turn the x axis onto the
    /// path's direction there and the y axis onto its normal, the binormal
    /// at t (getBinormals) crossed with the direction. `inside` runs the
    /// text backwards: the direction is turned over (and the glyph with it).
    /// A binormal along the direction gives no normal: the turn is then
    /// about z within the plane, then about y out of it. With alignToText
    /// `up` becomes the turned y axis; otherwise it is left alone. The unit
    /// direction before `inside` is handed back through `tangent` when
    /// given ((1, 0, 0) where the path does not move). False, outputs
    /// untouched, for a path of fewer than two control points. Any thread.
    bool getOrientations(const CMTime& t, double distance, bool alignToText, KWVector3<double>& up, bool inside,
                         double& rx, double& ry, double& rz, KWVector3<double>* tangent = nullptr) const;
    /// The rotations (the scene's order) of the turn whose columns are `a`,
    /// `b`, `c`; `rx`, `ry`, `rz` unchanged when it does not decompose.
    static void rotationsOfAxes(const KWVector3<double>& a, const KWVector3<double>& b, const KWVector3<double>& c,
                                double& rx, double& ry, double& rz);

    /// The components' state, then the binormals set (none adds nothing),
    /// so that a flipped normal is a change for the caches of what the path
    /// places.
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;

    /// Applies the binormals read from the element's "binormals" attribute
    /// to the control points read with it (a file without the attribute
    /// leaves every point at the default).
    bool parseEnd(KWSerializerReadStream& stream) override;

protected:
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

private:
    struct Binormal {
        double x = 0.0, y = 0.0, z = 1.0;
    };
    /// The handle of X's key of the control point whose segment holds t,
    /// or 0 without keys.
    std::uint64_t binormalKey(const CMTime& t) const;

    bool _showsMotionPath = true;
    bool _worldCoordinates = false;
    using BinormalTable = std::map<std::uint64_t, Binormal>;
    /// Set binormals by the handle of their control point's X key (never
    /// null once made; a change publishes a new table).
    std::atomic<std::shared_ptr<const BinormalTable>> _binormals{std::make_shared<const BinormalTable>()};
    /// The binormals of the element being read, by control point index,
    /// until its keys are read (main thread, while reading).
    std::vector<std::pair<std::size_t, Binormal>> _readBinormals;
    /// The measured path, rebuilt when a component's curve changes.
    mutable std::atomic<std::shared_ptr<const QVSplinePath>> _splinePath;
};

/// The factory of QVChannelPosition3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPosition3D_FactoryBase();
