#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVScene.h>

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

void QVChannelImageForImageWithOptions::setObjectID(std::uint32_t id)
{
    // The reference's own rule: without an owner in a scene, or for 0, the
    // reference is cleared; a target the reference refuses is not stored.
    QVObjectManipulator* owner = getObjectManipulator();
    auto* scene = owner != nullptr ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
    if (scene == nullptr || id == 0)
        setValue(kCMTimeZero, 0.0, false);
    else if (canReferenceObject(scene->getObject(id)))
        setValue(kCMTimeZero, static_cast<double>(id), false);
    if (_owner != nullptr)
        _owner->setTimeRange();
}
