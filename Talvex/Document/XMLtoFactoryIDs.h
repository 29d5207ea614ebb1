#pragma once

#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/TalvexExport.h>

#include <vector>

/// The library's probe of a file's contents: description, theme, whether it
/// has a scene, and the identifiers of its primary factories (appended to a
/// caller's list). Reading ends at the scene element.
class QV_EXPORT XMLtoFactoryIDs : public QVXMLHelpers::ReadOnlySerializer {
public:
    explicit XMLtoFactoryIDs(std::vector<KWUUID>* factories);
    ~XMLtoFactoryIDs() override;

    KWString description;
    KWString theme;
    bool hasScene = false;

    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    QVXMLHelpers::PrimaryFactoriesHandler _primaryFactories;
};
