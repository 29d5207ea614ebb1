#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWVector3.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// Three switches, one per axis: the compound of three QVChannelBool
/// sub-channels, X (channel ID 1), Y (ID 2) and Z (ID 3), in that order, each
/// carrying flag 0x10000. Behaviours use it to say on which axes they act.
///
/// Constructors with default values make them the components' defaults and
/// initial values; the others start with all three off.
class PL_EXPORT QVChannelBool3D : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kXID = 1;
    static constexpr std::uint32_t kYID = 2;
    static constexpr std::uint32_t kZID = 3;

    QVChannelBool3D(bool x, bool y, bool z, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags);
    QVChannelBool3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelBool3D(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies the compound's state and each component from other's.
    QVChannelBool3D(const QVChannelBool3D& other, QVChannelFolder* parent);
    ~QVChannelBool3D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelBool& getX() { return _x; }
    const QVChannelBool& getX() const { return _x; }
    QVChannelBool& getY() { return _y; }
    const QVChannelBool& getY() const { return _y; }
    QVChannelBool& getZ() { return _z; }
    const QVChannelBool& getZ() const { return _z; }

    /// The three switches at local time t (evaluation: any thread).
    void getValue(const CMTime& t, bool& x, bool& y, bool& z, double evalArg = 0) const;
    /// The three switches at t as 1.0 (on) and 0.0 (off).
    void getValue(const CMTime& t, KWVector3<double>& mask, double evalArg = 0) const;
    /// Sets the three switches at t (see QVChannel::setValue).
    void setValue(const CMTime& t, bool x, bool y, bool z, bool userEdit = false);
    /// The default of each switch (the current values stay).
    void setDefaultValue(bool x, bool y, bool z);

private:
    QVChannelBool _x;
    QVChannelBool _y;
    QVChannelBool _z;
};

/// The factory of QVChannelBool3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelBool3D_FactoryBase();
