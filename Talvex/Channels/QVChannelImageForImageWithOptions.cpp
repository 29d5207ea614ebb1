/*
 * Ties an object reference to the image well that holds it, so that a change of the referenced
 * object also updates the well's frame limit. The link is a plain pointer that is not owned here.
 */
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVScene.h>

// The cast leaves the owner null when the parent is null or is not an image well.
QVChannelImageForImageWithOptions::QVChannelImageForImageWithOptions(const KWString& name, QVChannelFolder* parent,
                                                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelMoveableImage(QVChannelImageForImageWithOptions_Factory::getInstance(), name, parent, id, flags),
      _owner(dynamic_cast<QVChannelImageWithOptions*>(parent))
{
}

QVChannelImageForImageWithOptions::QVChannelImageForImageWithOptions(QVFactory* factory, const KWString& name,
                                                                     std::uint32_t id)
    : QVChannelMoveableImage(factory, name, id)
{
}

QVChannelImageForImageWithOptions::QVChannelImageForImageWithOptions(const QVChannelImageForImageWithOptions& other,
                                                                     QVChannelFolder* parent)
    : QVChannelMoveableImage(other, parent)
{
}

QVChannelImageForImageWithOptions::~QVChannelImageForImageWithOptions() = default;

QVChannelBase* QVChannelImageForImageWithOptions::clone() const
{
    return new QVChannelImageForImageWithOptions(*this, nullptr);
}

void QVChannelImageForImageWithOptions::setObjectID(std::uint32_t id, bool flag)
{
    // The reference must change first, because the well's setTimeRange looks the target up through
    // this channel's object ID. Without an owner, just the reference changes.
    QVChannelMoveableImage::setObjectID(id, flag);
    if (_owner != nullptr)
        _owner->setTimeRange();
}
