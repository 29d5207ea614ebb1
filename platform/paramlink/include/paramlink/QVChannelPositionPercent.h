#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelPosition.h>

/// A point in the plane given as fractions of a frame rather than in
/// pixels: a QVChannelPosition whose X and Y are shares of the width and
/// height of whatever the owner relates the point to (an object's bounds, a
/// filter's image). 0.5, 0.5 is the centre and the default; values outside
/// 0 to 1 are allowed (a point beyond the frame). Shown as percentages
/// (display scale 100, suffix "%", slider 0 to 100 %).
class PL_EXPORT QVChannelPositionPercent : public QVChannelPosition {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// Records given (either may be null) replace the shared ones of both
    /// components.
    QVChannelPositionPercent(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                             const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelPositionPercent(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelPositionPercent(const QVChannelPositionPercent& other, QVChannelFolder* parent);
    ~QVChannelPositionPercent() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The records the components share unless others are given.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();
};

/// The factory of QVChannelPositionPercent (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPositionPercent_FactoryBase();
