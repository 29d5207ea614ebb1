#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>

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

private:
    bool _showsMotionPath = true;
};

/// The factory of QVChannelPosition (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPosition_FactoryBase();
