#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A pair of values: the compound of two QVChannelDouble sub-channels, X
/// (channel ID 1) and Y (ID 2), in that order, each carrying flag 0x10000.
///
/// Constructors take the number of components the callers pass (2); the
/// class always holds its two. The records given (either may be null) are
/// the records of both components (see QVChannelDouble).
class PL_EXPORT QVChannel2D : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kXID = 1;
    static constexpr std::uint32_t kYID = 2;

    QVChannel2D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                std::uint32_t components = 2, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannel2D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                std::uint64_t flags, std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannel2D(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies the compound's state and each component from other's.
    QVChannel2D(const QVChannel2D& other, QVChannelFolder* parent);
    ~QVChannel2D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelDouble& getX() { return _x; }
    const QVChannelDouble& getX() const { return _x; }
    QVChannelDouble& getY() { return _y; }
    const QVChannelDouble& getY() const { return _y; }

    /// Both components at local time t (evaluation: any thread).
    void getValue(const CMTime& t, double& x, double& y, double evalArg = 0) const;
    /// Sets both components at t (see QVChannel::setValue).
    void setValue(const CMTime& t, double x, double y, bool userEdit = false);
    /// The default of each component (the current values stay).
    void setDefaultValue(double x, double y);

private:
    QVChannelDouble _x;
    QVChannelDouble _y;
};

/// The factory of QVChannel2D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannel2D_FactoryBase();
