#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel3D.h>

#include <kernwell/KernwellFwd.h>

#include <cstdint>

/// A rotation in space: a QVChannel3D whose X, Y and Z components are angles
/// (radians stored, degrees shown: the records of QVChannelAngle), applied
/// in a fixed rotation order of the base library (`RotationOrder`; 4, Z
/// first, then X, then Y, is the order of every scene node).
///
/// The constructors' trailing number is that rotation order; values outside
/// the base library's orders become 4.
class PL_EXPORT QVChannelRotation3D : public QVChannel3D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kDefaultRotationOrder = 4;

    QVChannelRotation3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                        std::uint32_t rotationOrder = kDefaultRotationOrder, const QVChannelImpl* impl = nullptr,
                        const QVChannelInfo* info = nullptr);
    QVChannelRotation3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags, std::uint32_t rotationOrder = kDefaultRotationOrder,
                        const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelRotation3D(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelRotation3D(const QVChannelRotation3D& other, QVChannelFolder* parent);
    ~QVChannelRotation3D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    std::uint32_t getRotationOrder() const { return _rotationOrder; }

    /// The three angles at local time t (X, Y, Z about each axis, radians).
    KWVector3<double> getValueAsEulerAngles(const CMTime& t, double evalArg = 0) const;
    /// The same rotation as a unit quaternion, in the channel's order.
    KWQuat<double> getValueAsQuatd(const CMTime& t, double evalArg = 0) const;
    /// Sets the angles of q (in the channel's order) at t, each chosen
    /// nearest to the angle the component holds there, so that animated
    /// rotations stay continuous.
    void setValueAsQuatd(const CMTime& t, const KWQuat<double>& q, bool userEdit = false);

private:
    std::uint32_t _rotationOrder;
};

/// The factory of QVChannelRotation3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelRotation3D_FactoryBase();
