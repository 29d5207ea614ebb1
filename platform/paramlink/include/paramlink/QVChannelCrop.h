#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// How much is cut off each edge of an image: the compound of four
/// QVChannelDouble sub-channels, in this order, each carrying flag 0x10000:
/// left (channel ID 1), right (2), bottom (3), top (4). The values are
/// amounts in the image's units (pixels), unrounded; callers round them as
/// they need.
///
/// Constructors take the number of components the callers pass (4); the
/// class always holds its four. Records given (either may be null) are the
/// records of all four components.
class PL_EXPORT QVChannelCrop : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kLeftID = 1;
    static constexpr std::uint32_t kRightID = 2;
    static constexpr std::uint32_t kBottomID = 3;
    static constexpr std::uint32_t kTopID = 4;

    QVChannelCrop(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                  std::uint32_t components = 4, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    QVChannelCrop(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags, std::uint32_t components = 4, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelCrop(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelCrop(const QVChannelCrop& other, QVChannelFolder* parent);
    ~QVChannelCrop() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelDouble& getLeft() { return _left; }
    const QVChannelDouble& getLeft() const { return _left; }
    QVChannelDouble& getRight() { return _right; }
    const QVChannelDouble& getRight() const { return _right; }
    QVChannelDouble& getBottom() { return _bottom; }
    const QVChannelDouble& getBottom() const { return _bottom; }
    QVChannelDouble& getTop() { return _top; }
    const QVChannelDouble& getTop() const { return _top; }

    /// The four amounts at local time t (evaluation: any thread).
    void getValue(const CMTime& t, double& left, double& right, double& bottom, double& top, double evalArg = 0) const;
    /// Sets the four amounts at t (see QVChannel::setValue).
    void setValue(const CMTime& t, double left, double right, double bottom, double top, bool userEdit = false);

private:
    QVChannelDouble _left;
    QVChannelDouble _right;
    QVChannelDouble _bottom;
    QVChannelDouble _top;
};

/// The factory of QVChannelCrop (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelCrop_FactoryBase();
