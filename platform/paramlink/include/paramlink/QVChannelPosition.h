#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QVChannelCurve;
class QVSplinePath;

/// A point in the plane: a QVChannel2D (X, Y) with position operations.
///
/// It also carries a motion-path switch: whether views draw and edit the
/// channel's animation as a path in the canvas. It is on for a new channel;
/// owners of positions that are offsets rather than places (an image's
/// offset, the corners of a four-corner channel) clear it. It changes
/// neither value nor file form, so clearing it keeps a channel in its
/// default state.
class PL_EXPORT QVChannelPosition : public QVChannel2D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelPosition(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                      std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                      const QVChannelInfo* info = nullptr);
    QVChannelPosition(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                      std::uint64_t flags, std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                      const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelPosition(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelPosition(const QVChannelPosition& other, QVChannelFolder* parent);
    ~QVChannelPosition() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// Sets X and Y at local time t (QVChannel2D::setValue).
    void setPosition(const CMTime& t, double x, double y, bool userEdit = false);
    /// Adds dx and dy to the position at t.
    void offsetPosition(double dx, double dy, const CMTime& t, bool userEdit = false);

    bool showsMotionPath() const { return _showsMotionPath; }
    void setShowsMotionPath(bool shows) { _showsMotionPath = shows; }

    // --- Paths made from outlines --------------------------------------------------

    /// Makes the animation of X and Y the outline of a curve channel at t as
    /// a path: one Bézier key per piece boundary at the parameters 0, 1, 2,
    /// ... seconds (the curve's own parameters), the closing piece included
    /// when `closed`. The keys' time tangents are a third of a second, so
    /// the path's parameter is the curve's parameter.
    void generatePathFromShape(const QVChannelCurve& curve, bool closed, const CMTime& t, std::uint32_t kind);
    /// The arc length of the path (the animation of X and Y over its keys)
    /// as the matrix maps it; without one, as it stands. The matrix's
    /// projective part maps the key points and tangent ends only.
    double getLength(const CMTime& t, const KWMatrix44Tmpl<double>* matrix = nullptr) const;
    /// Samples the path at `count` equal steps of arc length under the
    /// matrix, in the path's own space: count + 1 samples from the first to
    /// the last key, or `count` when the path's ends meet (a closed outline:
    /// the first sample is not repeated). Parameters are the path's (point
    /// index + fraction). No samples for a path of one key or none, or a
    /// count of 0; at most 2^20 + 1 samples (the step is raised).
    void getPositionsReparametrizedWithRange(const CMTime& t, std::size_t count, std::vector<double>& x,
                                             std::vector<double>& y, std::vector<double>& parameters,
                                             const KWMatrix44Tmpl<double>* matrix = nullptr) const;
    /// The measured path under a matrix (none: as it stands).
    std::shared_ptr<const QVSplinePath> getShapePath(const KWMatrix44Tmpl<double>* matrix) const;

private:
    struct MappedPath;

    bool _showsMotionPath = true;
    mutable std::atomic<std::shared_ptr<const MappedPath>> _mappedPath;
};

/// The factory of QVChannelPosition (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPosition_FactoryBase();
