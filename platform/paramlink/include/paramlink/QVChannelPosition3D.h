#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel3D.h>

/// A point in space: a QVChannel3D (X, Y, Z) with position operations.
///
/// It also carries a motion-path switch: whether views draw and edit the
/// channel's animation as a path in the canvas. It is on for a new channel;
/// owners of positions that are offsets rather than places (an image's
/// offset, the corners of a four-corner channel) clear it. It changes
/// neither value nor file form, so clearing it keeps a channel in its
/// default state.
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

private:
    bool _showsMotionPath = true;
};

/// The factory of QVChannelPosition3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPosition3D_FactoryBase();
