#pragma once

#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/TalvexExport.h>

/// Reads a project file's description, template theme and flags and scene
/// settings without building a document. Push it on a read stream and parse;
/// a newer or malformed version fails the parse.
class QV_EXPORT XMLGetProjectInfo : public QVXMLHelpers::ReadOnlySerializer {
public:
    XMLGetProjectInfo();
    ~XMLGetProjectInfo() override;

    KWString description;
    KWString theme;
    std::uint32_t templateFlags = 0;
    QVXMLHelpers::SceneSettingsRecord sceneSettings;

    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    QVXMLHelpers::TemplateParser _templateParser;
    QVXMLHelpers::SceneInfoParser _sceneInfoParser;
};
