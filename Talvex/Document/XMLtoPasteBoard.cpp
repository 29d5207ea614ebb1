/*
 * Rebuilds copied objects from XML as entries of a paste list. An element selects a factory, the
 * factory makes an object, the object's serializer reads the content, and addEntry files the
 * object in the main or the secondary list. Objects keep the IDs they were read with until
 * parseEnd renumbers them and redirects their references. Load identifiers and primary objects are
 * application-wide state, cleared at both ends of the parse and again on destruction.
 */
#include <Talvex/Document/XMLtoPasteBoard.h>

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWException.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

#include <map>

namespace {

// The entry kind of objects read from a copy.
constexpr std::uint32_t kPasteReaderEntryKind = 3;

// The project node's factory: project nodes are never pasted.
bool pasteIsProjectNodeFactory(const QVFactory* factory)
{
    // When the project node's factory is not registered the answer is false, and nothing is held
    // back on this ground.
    const QVFactory* projectNode = QVXMLHelpers::builtInFactory("QVProjectNode_Factory");
    return factory && projectNode && factory->isKindOfClass(projectNode->getClassID());
}

} // namespace

XMLtoPasteBoard::XMLtoPasteBoard(QVPasteList* list, const KWString& name1, const KWString& name2)
    : _list(list), _name1(name1), _name2(name2)
{
}

XMLtoPasteBoard::~XMLtoPasteBoard()
{
    QVXMLHelpers::clearLoadState();
}

bool XMLtoPasteBoard::parseBegin(KWSerializerReadStream& stream)
{
    QVXMLHelpers::clearLoadState();
    // Beneath the root scope, the channels' own: a channel saved alone (a
    // parameter preset) is a "parameter" element at the top, read with its
    // attributes as inside an object.
    stream.pushScope(kQVChannelScope);
    stream.pushScope(QVXMLRootScope);
    return true;
}

void XMLtoPasteBoard::addEntry(QVFactoryBase* object, KWSerializerReadStream& stream, bool effect)
{
    // parseEnd walks these pointers, so the paste list must keep its entries alive until the parse
    // has ended.
    _created.push_back(object);
    auto entry = std::make_unique<QVPasteEntry>(object, object->getSerializer(), nullptr, _name1, _name2,
                                                kPasteReaderEntryKind);
    if (effect) {
        _list->getMainList().push_back(std::move(entry));
    } else if (_insideScene) {
        // Adding at the front reverses the reading order: A, B, C read inside a scene end up as C,
        // B, A. Effects, handled above, keep their order at the back.
        _list->getMainList().push_front(std::move(entry));
    } else if (stream.getMajorVersion() >= 3 && !(theApp && theApp->isPrimaryObject(object->getInstanceID()))) {
        // Reached from major version 3 on, for an object outside a scene that is not listed as
        // primary; in a version 2 copy the same object goes to the main list. The test uses the
        // instance ID, so the primary objects have to be read before the objects themselves.
        // Without an application object nothing counts as primary.
        _list->getSecondaryList().push_back(std::move(entry));
    } else {
        _list->getMainList().push_back(std::move(entry));
    }
}

bool XMLtoPasteBoard::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVFactory* factory = nullptr;
    switch (element.getTag()) {
    case 90:
    case 91: return QVXMLHelpers::checkVersion(stream, element);
    case 92: QVXMLHelpers::readFactory(stream, element); return true;
    case 27: stream.pushHandler(&_primaryObjects); return true;
    // No handler is pushed and nothing is skipped, so the scene's children arrive in this same
    // method. The flag stays set until the end of the parse and changes where addEntry puts them.
    case 60: _insideScene = true; return true;
    case 74: stream.pushHandler(&_sceneSettings); return true;
    case 61: factory = QVXMLHelpers::builtInFactory("QVLayer_Factory"); break;
    case 63: factory = QVXMLHelpers::builtInFactory("QVGroup_Factory"); break;
    case 64: factory = QVXMLHelpers::builtInFactory("QVAudioLayer_Factory"); break;
    case 66: factory = QVXMLHelpers::builtInFactory("QVFootageLayer_Factory"); break;
    case 67: factory = QVXMLHelpers::builtInFactory("QVFootage_Factory"); break;
    case 68: {
        std::uint32_t number = 0;
        if (stream.getAttributeAsUInt32(element, 113, number))
            factory = QVFactories::getInstance().lookupFactory(number);
        // The cast of a null pointer is null as well, so an unknown number and a factory of
        // another kind both end in the skip.
        if (!dynamic_cast<QVEffectFactory*>(factory)) {
            stream.skip();
            return true;
        }
        QVFactoryBase* effect = nullptr;
        try {
            effect = QVXMLHelpers::createObject(stream, element, factory, true);
        } catch (const std::exception&) {
            // A plug-in that fails while it is made takes its element with it.
            effect = nullptr;
        }
        if (!effect) {
            stream.skip();
            return true;
        }
        addEntry(effect, stream, true);
        stream.pushHandler(effect->getSerializer());
        return true;
    }
    default: {
        std::uint32_t number = 0;
        if (stream.getAttributeAsUInt32(element, 113, number))
            factory = QVFactories::getInstance().lookupFactory(number);
        break;
    }
    }
    if (!factory || pasteIsProjectNodeFactory(factory)) {
        stream.skip();
        return true;
    }
    QVFactoryBase* object = nullptr;
    try {
        object = QVXMLHelpers::createObject(stream, element, factory, true);
    } catch (const std::exception&) {
        object = nullptr;
    }
    if (!object || !object->getSerializer()) {
        // No entry owns the object yet, so an object without a serializer has to be deleted here;
        // for a null object the delete does nothing.
        delete object;
        stream.skip();
        return true;
    }
    // A channel reads its attributes (name, flags, value) from the element
    // it is handed with.
    if (auto* channel = dynamic_cast<QVChannelBase*>(object); channel && channel->getSerializer() == channel)
        channel->parse(stream, element);
    else
        stream.pushHandler(object->getSerializer());
    addEntry(object, stream, false);
    return true;
}

bool XMLtoPasteBoard::parseEnd(KWSerializerReadStream& stream)
{
    std::map<std::uint32_t, std::uint32_t> oldToNew;
    // Two passes are needed: every manipulator must have put its new IDs into the map before any
    // reference is rewritten. If the first object refers to ID 20 and the object with ID 20 is
    // read second, a single pass would look up 20 before it had an entry.
    for (QVFactoryBase* object : _created)
        if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
            manipulator->renumberIDs(oldToNew, false);
    for (QVFactoryBase* object : _created) {
        if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
            manipulator->updateReferenceIDs(oldToNew);
        // Tested apart from the manipulator cast, so an object that is both gets both updates.
        if (auto* node = dynamic_cast<QVSceneNode*>(object))
            node->updateLinkedIDs(oldToNew);
    }
    // The settings record sets the time scale when its element ends. A copy older than major
    // version 5 that brought no scene settings therefore arrives here without one, and the list is
    // told that its frame rate is not known.
    if (stream.getMajorVersion() < 5 && !stream.hasTimeScale())
        _list->setFrameRateKnown(false);
    QVXMLHelpers::clearLoadState();
    return true;
}
