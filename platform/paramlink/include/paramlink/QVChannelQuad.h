#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWRect.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// Four corners: the compound of four QVChannelPosition sub-channels, in
/// this order, each carrying flag 0x10000: bottom left (channel ID 1),
/// bottom right (2), top right (3), top left (4); each corner has X (ID 1)
/// and Y (ID 2). What a corner's value means (an offset from the matching
/// corner of a box, or a point) is its owner's; the corners' motion-path
/// switch is off.
///
/// Constructors take the number of components the callers pass (4); the
/// class always holds its four. Records given (either may be null) are the
/// records of the corners' components.
class PL_EXPORT QVChannelQuad : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    enum Corner : std::uint32_t {
        kBottomLeft = 0,
        kBottomRight = 1,
        kTopRight = 2,
        kTopLeft = 3,
    };
    static constexpr std::uint32_t kNumberOfCorners = 4;

    QVChannelQuad(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                  std::uint32_t components = 4, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    QVChannelQuad(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags, std::uint32_t components = 4, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelQuad(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelQuad(const QVChannelQuad& other, QVChannelFolder* parent);
    ~QVChannelQuad() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// Corner `index` (Corner order); indices past 3 give the top-left corner.
    QVChannelPosition& getCorner(std::uint32_t index);
    const QVChannelPosition& getCorner(std::uint32_t index) const;

    /// Corner `index` at local time t (evaluation: any thread).
    void getCorner(std::uint32_t index, const CMTime& t, double& x, double& y, double evalArg = 0) const;
    void setCorner(std::uint32_t index, const CMTime& t, double x, double y, bool userEdit = false);

    /// The bounding rectangle of the four corners at local time t: origin the
    /// smallest x and y, size the extent (evaluation: any thread).
    KWRect<double> getGeometry(const CMTime& t, double evalArg = 0) const;
    void getGeometry(const CMTime& t, KWRect<double>& rect, double evalArg = 0) const;

private:
    QVChannelPosition _bottomLeft;
    QVChannelPosition _bottomRight;
    QVChannelPosition _topRight;
    QVChannelPosition _topLeft;
};

/// The factory of QVChannelQuad (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelQuad_FactoryBase();
