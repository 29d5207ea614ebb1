/*
 * Turns the top-level elements of a file into live objects, then lets each object's serializer
 * read the element's content. The factory is chosen by tag, or else by the number in attribute
 * 113, which a factory element earlier in the stream has to have registered. The first object
 * becomes the result; later ones go to the scene or are held here. Load identifiers are
 * application-wide state, cleared before and after the parse, so two such parses must not overlap.
 */
#include <Talvex/Document/XMLtoFactoryBase.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

XMLtoFactoryBase::XMLtoFactoryBase(QVScene* scene) : _scene(scene) {}

XMLtoFactoryBase::~XMLtoFactoryBase()
{
    if (_resultOwned)
        delete _result;
    // Covers a parse that ended without reaching parseEnd, whose identifiers would otherwise leak
    // into the next load.
    QVXMLHelpers::clearLoadState();
}

QVFactoryBase* XMLtoFactoryBase::takeResult()
{
    // Only the deletion in the destructor is given up; the pointer stays, so getResult still
    // answers the same object.
    _resultOwned = false;
    return _result;
}

bool XMLtoFactoryBase::parseBegin(KWSerializerReadStream& stream)
{
    QVXMLHelpers::clearLoadState();
    stream.pushScope(QVXMLRootScope);
    return true;
}

bool XMLtoFactoryBase::parseEnd(KWSerializerReadStream&)
{
    QVXMLHelpers::clearLoadState();
    return true;
}

bool XMLtoFactoryBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVFactory* factory = nullptr;
    switch (element.getTag()) {
    case 90:
    case 91: return QVXMLHelpers::checkVersion(stream, element);
    case 92: QVXMLHelpers::readFactory(stream, element); return true;
    case 60: stream.skip(); return true;
    case 61: factory = QVXMLHelpers::builtInFactory("QVLayer_Factory"); break;
    case 63: factory = QVXMLHelpers::builtInFactory("QVGroup_Factory"); break;
    case 64: factory = QVXMLHelpers::builtInFactory("QVAudioLayer_Factory"); break;
    case 66: factory = QVXMLHelpers::builtInFactory("QVFootageLayer_Factory"); break;
    case 67: factory = QVXMLHelpers::builtInFactory("QVFootage_Factory"); break;
    default: {
        std::uint32_t number = 0;
        if (stream.getAttributeAsUInt32(element, 113, number))
            factory = QVFactories::getInstance().lookupFactory(number);
        break;
    }
    }
    QVFactoryBase* object = QVXMLHelpers::createObject(stream, element, factory, false);
    if (!object) {
        stream.skip();
        return true;
    }
    bool owned = true;
    auto* manipulator = dynamic_cast<QVObjectManipulator*>(object);
    QVSceneNode* node = manipulator ? manipulator->getSceneNode() : nullptr;
    if (node) {
        std::uint32_t id = 0;
        if (stream.getAttributeAsUInt32(element, 111, id))
            manipulator->setObjectID(id);
        const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
        if (_scene && hooks.addRootNode) {
            hooks.addRootNode(_scene, node);
            // The scene owns the node from here on, so it must not be deleted by this class,
            // whether as the result or through _others.
            owned = false;
        }
    }
    if (!_result) {
        _result = object;
        _resultOwned = owned;
    } else if (owned) {
        // The serializer pushed below still has to fill this object, so it is kept alive until the
        // reader is destroyed.
        _others.emplace_back(object);
    }
    if (KWSerializer* serializer = object->getSerializer())
        stream.pushHandler(serializer);
    else
        stream.skip();
    return true;
}
