#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KWStreamElement;
class QVFactory;
class QVFactoryBase;

/// The pieces the project-file probes and the reader of copied objects share.
/// They read with the root table (QVXMLRootScope).
namespace QVXMLHelpers {

/// A reader that writes nothing.
class QV_EXPORT ReadOnlySerializer : public KWSerializer {
public:
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
};

/// The version rules of a root element ("qvml" or "xmeml"): reads its
/// "version" and stores it in the stream; abandons the reading (answers
/// false) when the version is not two decimal numbers or is newer than 5.10.
QV_EXPORT bool checkVersion(KWSerializerReadStream& stream, const KWStreamElement& element);
/// Registers a "factory" element's "id" as the load identifier of the factory
/// its "uuid" names (when one does) and skips the element.
QV_EXPORT void readFactory(KWSerializerReadStream& stream, const KWStreamElement& element);
/// Clears the application's factory load identifiers and primary objects.
QV_EXPORT void clearLoadState();
/// The registered factory of a built-in class, by its factory's name
/// ("QVLayer_Factory"); null when it is not registered.
QV_EXPORT QVFactory* builtInFactory(const char* factoryName);

/// The "template" element: theme and flags.
class QV_EXPORT TemplateParser : public ReadOnlySerializer {
public:
    TemplateParser(KWString* theme, std::uint32_t* flags) : _theme(theme), _flags(flags) {}
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    KWString* _theme;
    std::uint32_t* _flags;
};

/// The scene settings of a file as read: element name to value text, and
/// the numbers most callers want. When it ends it sets the read stream's
/// time scale to one frame of the whole frame rate.
class QV_EXPORT SceneSettingsRecord : public ReadOnlySerializer {
public:
    std::map<std::string, std::string> values;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// 0 unless the file gives a usable rate (QVSceneSettings::IsUsableFrameRate);
    /// the text stays in values either way.
    double frameRate = 0.0;
    double pixelAspectRatio = 0.0;
    std::uint32_t duration = 0;

    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};

/// The "scene" element of a probe: pushes the settings record for
/// "sceneSettings" and ignores the rest.
class QV_EXPORT SceneInfoParser : public ReadOnlySerializer {
public:
    explicit SceneInfoParser(SceneSettingsRecord* settings) : _settings(settings) {}
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    SceneSettingsRecord* _settings;
};

/// "primaryFactories": appends the identifiers of "id" (by load identifier)
/// and "uuid" children.
class QV_EXPORT PrimaryFactoriesHandler : public ReadOnlySerializer {
public:
    explicit PrimaryFactoriesHandler(std::vector<KWUUID>* factories) : _factories(factories) {}
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    std::vector<KWUUID>* _factories;
};

/// "primaryObjects": appends each "id" child to the application's primary
/// objects.
class QV_EXPORT PrimaryObjectsHandler : public ReadOnlySerializer {
public:
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};

/// An object made from an element by its factory: plug-in objects from
/// "pluginUUID" or "pluginName", others from "name" and "id". nameAlways:
/// the object takes "name" also when it was made from plug-in attributes.
/// Null when the factory makes nothing.
QV_EXPORT QVFactoryBase* createObject(KWSerializerReadStream& stream, const KWStreamElement& element,
                                      QVFactory* factory, bool nameAlways);

} // namespace QVXMLHelpers
