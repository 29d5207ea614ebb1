#pragma once

#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/TalvexExport.h>

#include <memory>
#include <vector>

class QVObjectManipulator;
class QVPasteList;

/// Rebuilds copied objects from the XML of a copy into a paste list. The XML
/// may come from any program (the pasteboard): a newer or malformed version
/// fails the parse, and unknown factories, project nodes and failed plug-in
/// objects are skipped. At the end every object takes new IDs and its
/// references follow.
class QV_EXPORT XMLtoPasteBoard : public QVXMLHelpers::ReadOnlySerializer {
public:
    /// name1 and name2 are handed to every paste entry.
    XMLtoPasteBoard(QVPasteList* list, const KWString& name1, const KWString& name2);
    ~XMLtoPasteBoard() override;

    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    const QVXMLHelpers::SceneSettingsRecord& getSceneSettings() const { return _sceneSettings; }
    /// The objects made, in reading order (owned by their paste entries).
    const std::vector<QVFactoryBase*>& getCreatedObjects() const { return _created; }

private:
    void addEntry(QVFactoryBase* object, KWSerializerReadStream& stream, bool effect);

    QVPasteList* _list;
    KWString _name1;
    KWString _name2;
    bool _insideScene = false;
    QVXMLHelpers::SceneSettingsRecord _sceneSettings;
    QVXMLHelpers::PrimaryObjectsHandler _primaryObjects;
    std::vector<QVFactoryBase*> _created;
};
