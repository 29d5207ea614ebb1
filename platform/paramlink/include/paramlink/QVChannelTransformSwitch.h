#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// Which parts of a transform apply: the compound of three on/off
/// sub-channels, in this order, each carrying flag 0x10000: position
/// (channel ID 1), scale (2) and rotation (3). The interface shows it as one
/// control of three segments that are switched independently.
///
/// Constructors take the number of components the callers pass (3); the
/// class always holds its three.
class PL_EXPORT QVChannelTransformSwitch : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    enum Part : std::uint32_t {
        kPosition = 1,
        kScale = 2,
        kRotation = 3,
    };

    /// The three switches with their defaults.
    QVChannelTransformSwitch(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             bool position, bool scale, bool rotation, std::uint32_t components = 3);
    QVChannelTransformSwitch(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags, bool position, bool scale, bool rotation,
                             std::uint32_t components = 3);
    /// No parent folder, flags 0, every switch off (the factory's create
    /// operations).
    QVChannelTransformSwitch(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelTransformSwitch(const QVChannelTransformSwitch& other, QVChannelFolder* parent);
    ~QVChannelTransformSwitch() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelBool& getPosition() { return _position; }
    QVChannelBool& getScale() { return _scale; }
    QVChannelBool& getRotation() { return _rotation; }
    const QVChannelBool& getPosition() const { return _position; }
    const QVChannelBool& getScale() const { return _scale; }
    const QVChannelBool& getRotation() const { return _rotation; }
    /// The switch of `part` (a Part; any other gives rotation).
    QVChannelBool& getSwitch(std::uint32_t part);

    /// The switches by place, as the interface shows them (0 position,
    /// 1 scale, 2 rotation: sub-channel k + 1; others clamp).
    static constexpr int kSwitchCount = 3;
    bool getSwitchValue(int k, const CMTime& t) const;
    void setSwitchValue(int k, const CMTime& t, bool on, bool userEdit = false);

private:
    QVChannelBool _position;
    QVChannelBool _scale;
    QVChannelBool _rotation;
};

/// The factory of QVChannelTransformSwitch (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelTransformSwitch_FactoryBase();
