/*
 * Reads the header and settings parts of a project stream and makes objects from their elements.
 * Each handler pushes its scope in parseBegin and picks out the wanted tags in parseElement. State
 * passes between the parts through the shared factories' load IDs and the application's primary
 * object IDs: readFactory has to record a factory's number before PrimaryFactoriesHandler can
 * resolve it, and clearLoadState empties both.
 */
#include <Talvex/Document/QVXMLHelpers.h>

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace QVXMLHelpers {

namespace {

// Compared with getTag(), so these must agree with the numbers that the scopes pushed below give
// their elements.
enum XHTag : std::uint32_t {
    kXHTheme = 35,
    kXHFlags = 37,
    kXHSceneSettings = 74,
    kXHPrimaryObjectID = 28,
    kXHPrimaryFactoryID = 30,
    kXHPrimaryFactoryUUID = 31,
};
enum XHAttribute : std::uint32_t {
    kXHId = 111,
    kXHUUID = 117,
    kXHName = 110,
    kXHPluginUUID = 7,
    kXHPluginVersion = 8,
    kXHPluginDynamicParams = 9,
    kXHPluginName = 118,
};

} // namespace

bool checkVersion(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    // By name: the tables name "version" only under "qvml", and "xmeml"
    // roots are checked the same way.
    const std::string* text = element.findAttribute("version");
    // A root without a version is accepted, and the stream's version is left as it was.
    if (!text)
        return true;
    int major = 0, minor = 0;
    // Text that does not parse, or a negative part, aborts before any version is set on the
    // stream.
    if (!KWSerializerReadStream::parseVersion(*text, major, minor) || major < 0 || minor < 0) {
        stream.abort();
        return false;
    }
    stream.setVersion(major, minor);
    // The parts are compared as integers, not as a decimal: 5.9 and 5.10 pass, while 5.11 and 6.0
    // abort. The stream already carries the version when it is refused here.
    if (major > 5 || (major == 5 && minor >= 11)) {
        stream.abort();
        return false;
    }
    return true;
}

void readFactory(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    std::uint32_t number = 0;
    if (stream.getAttributeAsUInt32(element, kXHId, number)) {
        std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, kXHUUID);
        // The file's number is tied to a factory only when the UUID can be read and names a
        // registered one. Otherwise the entry is passed over without an error, and later lookups
        // of that number have nothing from it.
        if (QVFactory* factory = uuid ? QVFactories::getInstance().findFactory(*uuid) : nullptr)
            QVFactories::getInstance().setFactoryLoadID(number, factory);
    }
    stream.skip();
}

void clearLoadState()
{
    // Load numbers mean something only within one file; left in place, a number in the next file
    // could resolve to a factory of the previous one.
    QVFactories::getInstance().clearFactoryLoadIDs();
    if (theApp)
        theApp->primaryObjectIDs.clear();
}

QVFactory* builtInFactory(const char* factoryName)
{
    // Two steps: the name selects a row, whose class ID then finds the registered factory. The
    // match is exact and case-sensitive, and a name that no row has gives null.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::strcmp(row.factoryName, factoryName) == 0)
            return QVFactories::getInstance().findFactory(row.classID);
    return nullptr;
}

bool TemplateParser::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVXMLHelpers::TemplateScope);
    return true;
}

bool TemplateParser::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool TemplateParser::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Results go straight into the caller's variables, so an element that is absent leaves the
    // caller's value standing.
    if (element.getTag() == kXHTheme)
        stream.getAsString(element, *_theme);
    else if (element.getTag() == kXHFlags)
        stream.getAsUInt32(element, *_flags);
    return true;
}

bool SceneSettingsRecord::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVSceneSettingsScope);
    return true;
}

bool SceneSettingsRecord::parseEnd(KWSerializerReadStream& stream)
{
    // One frame of the whole rate; a rate that rounds to no frame at all
    // gives no time scale (the content's frame rate stays unknown).
    // frameRate passed IsUsableFrameRate, so its whole rate fits.
    const double whole = std::floor(frameRate + 0.5);
    // Done at the end, when the frame rate element has been read wherever it stood. A rate of
    // 29.97 gives floor(30.47) = 30 and a scale of 1/30; 0.4 gives floor(0.9) = 0 and sets none.
    if (whole >= 1.0)
        stream.setTimeScale(CMTimeMake(1, static_cast<std::int32_t>(whole)));
    return true;
}

bool SceneSettingsRecord::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getTag() == KWStreamElement::kUnknownTag || element.getTag() == kXHSceneSettings)
        return true;
    // The raw text is kept for every element that gets here, including those the switch does not
    // convert and a frame rate it refuses.
    values[element.getName()] = element.getText();
    switch (element.getTag()) {
    case 2: stream.getAsUInt32(element, width); break;
    case 3: stream.getAsUInt32(element, height); break;
    case 4: stream.getAsUInt32(element, duration); break;
    case 5: {
        // As the document reads it: a rate that cannot stand is not taken.
        double rate = 0.0;
        // A refused rate leaves frameRate at its earlier value; parseEnd relies on this check for
        // its cast to 32 bits.
        if (stream.getAsDouble(element, rate) && QVSceneSettings::IsUsableFrameRate(rate))
            frameRate = rate;
        break;
    }
    case 9: stream.getAsDouble(element, pixelAspectRatio); break;
    default: break;
    }
    return true;
}

bool SceneInfoParser::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVXMLHelpers::SceneScope);
    return true;
}

bool SceneInfoParser::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool SceneInfoParser::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The settings' children go to the _settings record; everything else in the scene is skipped
    // unread, which keeps this a light look at the file.
    if (element.getTag() == kXHSceneSettings)
        stream.pushHandler(_settings);
    else
        stream.skip();
    return true;
}

bool PrimaryFactoriesHandler::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVScopePrimaryFactoriesScope);
    return true;
}

bool PrimaryFactoriesHandler::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool PrimaryFactoriesHandler::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getTag() == kXHPrimaryFactoryID) {
        std::uint32_t number = 0;
        // The number is the file's own, resolved through the load IDs; one that resolves to no
        // factory is left out of the list.
        if (stream.getAsUInt32(element, number))
            if (QVFactory* factory = QVFactories::getInstance().lookupFactory(number))
                _factories->push_back(factory->getClassID());
    } else if (element.getTag() == kXHPrimaryFactoryUUID) {
        std::string text = element.getText();
        // Whitespace around the UUID, as in an indented file, is cut before parsing: for " ab "
        // first is 1 and last is 2, so substr(1, 2) gives "ab". Blank text has no first position
        // and becomes empty.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        const std::size_t last = text.find_last_not_of(" \t\r\n");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        if (std::optional<KWUUID> uuid = KWUUID::fromString(std::string_view(text)))
            _factories->push_back(*uuid);
    }
    return true;
}

bool PrimaryObjectsHandler::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVScopePrimaryObjectsScope);
    return true;
}

bool PrimaryObjectsHandler::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool PrimaryObjectsHandler::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t id = 0;
    // Without an application object there is nowhere to keep the IDs, so they are read and
    // dropped. Otherwise they are kept in file order, repeats included.
    if (element.getTag() == kXHPrimaryObjectID && stream.getAsUInt32(element, id) && theApp)
        theApp->primaryObjectIDs.push_back(id);
    return true;
}

// Makes the object an element describes, through the given factory. Attributes that are missing
// leave the defaults below, such as ID 0 and plug-in version 0. The result is null without a
// factory or when the factory makes nothing, so callers must test it.
QVFactoryBase* createObject(KWSerializerReadStream& stream, const KWStreamElement& element, QVFactory* factory,
                            bool nameAlways)
{
    if (!factory)
        return nullptr;
    KWString name, pluginUUID, pluginName;
    std::uint32_t id = 0;
    std::int32_t pluginVersion = 0;
    bool dynamicParams = false;
    stream.getAttributeAsString(element, kXHName, name);
    stream.getAttributeAsUInt32(element, kXHId, id);
    stream.getAttributeAsInt32(element, kXHPluginVersion, pluginVersion);
    stream.getAttributeAsBool(element, kXHPluginDynamicParams, dynamicParams);
    const bool hasUUID = stream.getAttributeAsString(element, kXHPluginUUID, pluginUUID);
    const bool hasName = stream.getAttributeAsString(element, kXHPluginName, pluginName);
    QVFactoryBase* object = nullptr;
    // Presence of either attribute is enough, even with empty text; the choice of a usable key
    // comes next.
    const bool plugin = hasUUID || hasName;
    if (plugin) {
        // A plug-in object is made from its plug-in's identifier, else from
        // the plug-in's name (an effect's from its own name when it has
        // neither); made from the identifier, it keeps the plug-in name it
        // was saved under.
        const bool byIdentifier = hasUUID && !pluginUUID.empty();
        // With an empty identifier, an empty plug-in name and the name "Blur", both byName and
        // plugID end up as "Blur".
        const KWString& byName = hasName && !pluginName.empty() ? pluginName : name;
        const KWString& plugID = byIdentifier ? pluginUUID : byName;
        // Generator and filter factories are tried first because their create also takes the
        // plug-in version and the dynamic-parameter flag, which the general create has no place
        // for.
        if (auto* generators = dynamic_cast<QVFxGenerator_Factory*>(factory)) {
            object = generators->create(plugID, id, pluginVersion, dynamicParams);
            if (auto* generator = dynamic_cast<QVFxGenerator*>(object); generator && byIdentifier && hasName)
                generator->setInternalName(pluginName);
        } else if (auto* filters = dynamic_cast<QVFxFilter_Factory*>(factory)) {
            object = filters->create(plugID, id, pluginVersion, dynamicParams);
            if (auto* filter = dynamic_cast<QVFxFilter*>(object); filter && byIdentifier && hasName)
                filter->setInternalName(pluginName);
        } else if (dynamic_cast<QVEffectFactory*>(factory)) {
            // Here the identifier is passed over even when there is one: the key is the plug-in's
            // name or, failing that, the element's.
            object = factory->create(byName, id);
        } else {
            object = factory->create(plugID, id);
        }
    } else {
        object = factory->create(name, id);
    }
    // In the plug-in branches create may have been given an identifier or plug-in name instead of
    // the element's own name. With nameAlways that name is set afterwards, on objects that are
    // manipulators; others are returned as made.
    if (object && nameAlways)
        if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
            manipulator->setName(name);
    return object;
}

} // namespace QVXMLHelpers
