#pragma once

#include <Letterloom/LetterloomExport.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

/// The text layer's alignment: a horizontal and a vertical enumeration
/// (IDs 1 and 2), whose names and items come from the core framework's
/// string table. Vertical values: 0 top, 1 middle, others bottom.
class TX_EXPORT TXChannelAlignment : public QVCompoundChannel {
public:
    enum : std::uint32_t {
        kHorizontalChannelID = 1,
        kVerticalChannelID = 2,
    };

    /// With the factory singleton (made by the first such channel).
    TXChannelAlignment(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0.
    TXChannelAlignment(QVFactory* factory, const KWString& name, std::uint32_t id);
    TXChannelAlignment(const TXChannelAlignment& other, QVChannelFolder* parent);
    ~TXChannelAlignment() override;

    /// "CHChannelTextAlignment".
    const char* getObjCWrapperName() const override;
    /// The compound's copy, then both enumerations from the source's (a
    /// TXChannelAlignment; false for any other).
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelEnum& getHorizontalAlignment() { return _horizontal; }
    QVChannelEnum& getVerticalAlignment() { return _vertical; }

private:
    QVChannelEnum _horizontal;
    QVChannelEnum _vertical;
};
