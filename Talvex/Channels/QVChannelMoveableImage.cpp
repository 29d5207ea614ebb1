/*
 * Constructs, copies and destroys an element-or-footage reference that also points at a 2D offset
 * channel. That channel normally belongs to someone else; a flag marks the clone made by copy
 * construction, and both the destructor and setOffsetChannel consult it before deleting. The
 * constructors that take flags finish in placeIn, which completes flags and default state before
 * the folder receives the channel.
 */
#include <Talvex/Channels/QVChannelMoveableImage.h>

#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveEnum.h>

void QVChannelMoveableImage::placeIn(QVChannelFolder* parent, std::uint64_t flags)
{
    // Flags are or-ed in, so bits already set during base construction survive: 0x1 present and
    // 0x4 passed give 0x5.
    setFlags(getFlags() | flags);
    QVChannelBase::saveStateAsDefault();
    if (parent != nullptr)
        parent->push_back(this);
}

QVChannelMoveableImage::QVChannelMoveableImage(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVChanElementOrFootageRef(factory, name, id)
{
    placeIn(parent, flags);
}

QVChannelMoveableImage::QVChannelMoveableImage(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVChannelMoveableImage(QVChannelMoveableImage_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelMoveableImage::QVChannelMoveableImage(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanElementOrFootageRef(factory, name, id)
{
}

QVChannelMoveableImage::QVChannelMoveableImage(const QVChannelMoveableImage& other, QVChannelFolder* parent)
    : QVChanElementOrFootageRef(other, parent)
{
    if (other._offsetChannel != nullptr) {
        _offsetChannel = static_cast<QVChannel2D*>(other._offsetChannel->clone());
        _ownsOffsetChannel = true;
    }
}

QVChannelMoveableImage::~QVChannelMoveableImage()
{
    if (_ownsOffsetChannel)
        delete _offsetChannel;
}

bool QVChannelMoveableImage::copy(const QVChannelBase* other, bool copyID)
{
    const bool copied = QVChanElementOrFootageRef::copy(other, copyID);
    const auto* moveable = dynamic_cast<const QVChannelMoveableImage*>(other);
    // Only values travel here. When either side lacks an offset channel, this one keeps its
    // pointer and ownership as they are, whereas copy construction creates a clone.
    if (moveable != nullptr && moveable->_offsetChannel != nullptr && _offsetChannel != nullptr)
        _offsetChannel->copy(moveable->_offsetChannel, copyID);
    // The result is the base copy's alone; the offset step does not affect it.
    return copied;
}

QVChannelBase* QVChannelMoveableImage::clone() const
{
    return new QVChannelMoveableImage(*this, nullptr);
}

void QVChannelMoveableImage::setOffsetChannel(QVChannel2D* offset)
{
    if (_ownsOffsetChannel) {
        delete _offsetChannel;
        _ownsOffsetChannel = false;
    }
    _offsetChannel = offset;
}
