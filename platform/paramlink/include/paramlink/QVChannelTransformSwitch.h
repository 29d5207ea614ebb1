#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// Which parts of a transformation something applies to: three switches,
/// position (channel ID 1), rotation (ID 2) and scale (ID 3), in that
/// order, each carrying flag 0x10000. All three are on by default.
class PL_EXPORT QVChannelTransformSwitch : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr int kSwitchCount = 3;
    static constexpr std::uint32_t kPositionID = 1;
    static constexpr std::uint32_t kRotationID = 2;
    static constexpr std::uint32_t kScaleID = 3;

    QVChannelTransformSwitch(bool position, bool rotation, bool scale, const KWString& name, QVChannelFolder* parent,
                             std::uint32_t id, std::uint64_t flags);
    QVChannelTransformSwitch(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelTransformSwitch(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelTransformSwitch(const QVChannelTransformSwitch& other, QVChannelFolder* parent);
    ~QVChannelTransformSwitch() override;

    QVChannelBase* clone() const override;

    /// Switch k (0 position, 1 rotation, 2 scale; others clamp).
    QVChannelBool& getSwitch(int k);
    const QVChannelBool& getSwitch(int k) const;
    bool getSwitchValue(int k, const CMTime& t) const { return getSwitch(k).getValueAsInt(t) != 0; }
    void setSwitchValue(int k, const CMTime& t, bool on, bool userEdit = false);

private:
    QVChannelBool _position;
    QVChannelBool _rotation;
    QVChannelBool _scale;
};

/// The factory of QVChannelTransformSwitch (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelTransformSwitch_FactoryBase();
