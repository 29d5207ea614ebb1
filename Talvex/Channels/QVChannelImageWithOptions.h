#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCompoundChannel.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// An image well: a compound channel through which an object takes its pixels
/// from another object of the project, with the options that choose the frame
/// shown. Sub-channels, matched by ID when read back: 1 image (the reference),
/// 2 frame, 3 hold frame, 4 offset, 5 wrap mode.
///
/// The well always carries the do-not-publish flag (0x1000000000), also after
/// reading a file that lacks it. Its binding class is
/// "CHChannelImageWithOptions" (see CHChannelImageWithOptions).
class QV_EXPORT QVChannelImageWithOptions : public QVCompoundChannel {
public:
    /// With the class's factory.
    QVChannelImageWithOptions(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelImageWithOptions(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's prototype); the offset starts
    /// at (50, 50).
    QVChannelImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` and of its sub-channels, appended to `parent` unless
    /// it is null.
    QVChannelImageWithOptions(const QVChannelImageWithOptions& other, QVChannelFolder* parent);
    ~QVChannelImageWithOptions() override;

    /// "CHChannelImageWithOptions".
    const char* getObjCWrapperName() const override;
    /// The folder's copy, then, from another image well, the five sub-channels.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Finishes the read and sets the do-not-publish flag again.
    bool parseEnd(KWSerializerReadStream& stream) override;
    using QVCompoundChannel::compare;
    /// The compound channel's comparison.
    virtual bool compare(QVChannelBase* other);
    /// The offset sub-channel.
    virtual QVChannelPosition* getOffset();

    /// The time in the referenced object's own timeline that the well shows at
    /// time t: the frame sub-channel's frame (read at time zero) as a time,
    /// plus, unless hold frame (read at time zero) is on, t minus the start of
    /// the owning object's time extent; never below zero. Zero for a well
    /// outside an object in a scene.
    CMTime getFrame(const CMTime& t) const;
    /// Sets the frame sub-channel's maximum to the referenced object's length
    /// in frames; nothing when the reference resolves to no image node, or
    /// that node to no object, root channel or scene.
    void setTimeRange();

    QVChannelImageForImageWithOptions& getImage() { return _image; }
    QVChannelUint32& getFrameChannel() { return _frame; }
    QVChannelBool& getHoldFrame() { return _holdFrame; }
    QVChannelEnum& getWrapMode() { return _wrapMode; }

    /// The records every well's frame sub-channel shares (made once).
    static const QVChannelImpl* getFrameImpl();
    static const QVChannelInfo* getFrameInfo();

private:
    void finishConstruction(bool folderConstructor);

    QVChannelImageForImageWithOptions _image;
    QVChannelUint32 _frame;
    QVChannelBool _holdFrame;
    QVChannelPosition _offset;
    QVChannelEnum _wrapMode;
};
