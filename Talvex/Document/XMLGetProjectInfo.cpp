/*
 * Collects a few top-level values of a project file: versions are checked and the description is
 * read in place, while the template and scene elements go to member handlers that write straight
 * into this object's public fields.
 */
#include <Talvex/Document/XMLGetProjectInfo.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

// The handlers hold pointers to this object's own fields, so it must stay at its address until
// parsing is over.
XMLGetProjectInfo::XMLGetProjectInfo()
    : _templateParser(&theme, &templateFlags), _sceneInfoParser(&sceneSettings)
{
}

XMLGetProjectInfo::~XMLGetProjectInfo() = default;

bool XMLGetProjectInfo::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVXMLRootScope);
    return true;
}

bool XMLGetProjectInfo::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool XMLGetProjectInfo::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    switch (element.getTag()) {
    case 90:
    case 91: return QVXMLHelpers::checkVersion(stream, element);
    case 20: stream.getAsString(element, description); break;
    case 21: stream.pushHandler(&_templateParser); break;
    case 60: stream.pushHandler(&_sceneInfoParser); break;
    default: stream.skip(); break;
    }
    return true;
}
