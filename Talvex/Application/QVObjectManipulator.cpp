#include <Talvex/Application/QVObjectManipulator.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

QVObjectManipulator::QVObjectManipulator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFactoryBase(factory),
      _rootChannel(std::make_unique<QVChannelObjectRootBase>(
          factory, name, objectID != 0 ? objectID : QVChannelBase::nextID()))
{
}

QVObjectManipulator::QVObjectManipulator(const QVObjectManipulator& source, std::uint32_t copyFlags)
    : QVFactoryBase(source), KWSerializer(), KWSafe(),
      _rootChannel(std::make_unique<QVChannelObjectRootBase>(*source._rootChannel, nullptr))
{
    if (copyFlags & kQVCopyNewID)
        _rootChannel->setID(QVChannelBase::nextID());
}

QVObjectManipulator::~QVObjectManipulator() = default;

void QVObjectManipulator::finishInitializing() { _rootChannel->finishInitializing(); }

QVChannelObjectRootBase* QVObjectManipulator::getRootChannel() const { return _rootChannel.get(); }

std::uint32_t QVObjectManipulator::getObjectID() const { return _rootChannel->getID(); }

void QVObjectManipulator::setObjectID(std::uint32_t id) { _rootChannel->setID(id); }

KWString QVObjectManipulator::getName() const { return _rootChannel->getName(); }

void QVObjectManipulator::setName(const KWString& name) { _rootChannel->setName(name, false); }

std::uint32_t QVObjectManipulator::getInstanceID() const { return getObjectID(); }

KWSerializer* QVObjectManipulator::getSerializer() { return this; }

void QVObjectManipulator::writeHeader(KWSerializerWriteStream&, bool) {}
void QVObjectManipulator::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVObjectManipulator::markFactoriesForSerialization(KWSerializerWriteStream&, bool)
{
    if (QVFactory* factory = getFactory())
        factory->setNeedsSaving(true);
}
bool QVObjectManipulator::parseBegin(KWSerializerReadStream&) { return true; }
bool QVObjectManipulator::parseEnd(KWSerializerReadStream&) { return true; }
bool QVObjectManipulator::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
