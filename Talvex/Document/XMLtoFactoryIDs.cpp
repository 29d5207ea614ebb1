/*
 * Probes a file without building its objects: it checks the version, reads description and theme,
 * registers factories, and stops at the first element with tag 60, so whatever follows that
 * element is not looked at.
 */
#include <Talvex/Document/XMLtoFactoryIDs.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

XMLtoFactoryIDs::XMLtoFactoryIDs(std::vector<KWUUID>* factories) : _primaryFactories(factories) {}

XMLtoFactoryIDs::~XMLtoFactoryIDs()
{
    QVXMLHelpers::clearLoadState();
}

bool XMLtoFactoryIDs::parseBegin(KWSerializerReadStream& stream)
{
    QVXMLHelpers::clearLoadState();
    stream.pushScope(QVXMLRootScope);
    return true;
}

bool XMLtoFactoryIDs::parseEnd(KWSerializerReadStream&)
{
    QVXMLHelpers::clearLoadState();
    return true;
}

bool XMLtoFactoryIDs::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    switch (element.getTag()) {
    case 90:
    case 91: return QVXMLHelpers::checkVersion(stream, element);
    case 20: stream.getAsString(element, description); break;
    case 23: stream.getAsString(element, theme); break;
    // Children that name a factory by load identifier depend on case 92 having registered it, so
    // the factory elements must come earlier in the file.
    case 29: stream.pushHandler(&_primaryFactories); break;
    case 60:
        hasScene = true;
        stream.stop();
        break;
    case 92: QVXMLHelpers::readFactory(stream, element); break;
    default: stream.skip(); break;
    }
    return true;
}
