#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A triple of values: the compound of three QVChannelDouble sub-channels, X
/// (channel ID 1), Y (ID 2) and Z (ID 3), in that order, each carrying flag
/// 0x10000.
///
/// Constructors take the number of components the callers pass (3); the
/// class always holds its three. The records given (either may be null) are
/// the records of all three components (see QVChannelDouble).
class PL_EXPORT QVChannel3D : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kXID = 1;
    static constexpr std::uint32_t kYID = 2;
    static constexpr std::uint32_t kZID = 3;

    QVChannel3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                std::uint32_t components = 3, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannel3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                std::uint64_t flags, std::uint32_t components = 3, const QVChannelImpl* impl = nullptr,
                const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannel3D(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies the compound's state and each component from other's.
    QVChannel3D(const QVChannel3D& other, QVChannelFolder* parent);
    ~QVChannel3D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelDouble& getX() { return _x; }
    const QVChannelDouble& getX() const { return _x; }
    QVChannelDouble& getY() { return _y; }
    const QVChannelDouble& getY() const { return _y; }
    QVChannelDouble& getZ() { return _z; }
    const QVChannelDouble& getZ() const { return _z; }

    /// The three components at local time t (evaluation: any thread).
    void getValue(const CMTime& t, double& x, double& y, double& z, double evalArg = 0) const;
    /// Sets the three components at t (see QVChannel::setValue).
    void setValue(const CMTime& t, double x, double y, double z, bool userEdit = false);
    /// Sets each component so that it shows the given value at t with its
    /// behaviours' contributions (see QVChannel::setValueOffsetByBehaviors).
    void setValueOffsetByBehaviors(const CMTime& t, double x, double y, double z, bool userEdit = false);
    /// The default of each component (the current values stay).
    void setDefaultValue(double x, double y, double z);

private:
    QVChannelDouble _x;
    QVChannelDouble _y;
    QVChannelDouble _z;
};

/// The factory of QVChannel3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannel3D_FactoryBase();
