#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVSceneNodeFactory.h>

#include <cstdint>

/// The node class of an outside plug-in (8B8DF2B5-B33D-11D7-AB89-00039366FB58),
/// registered so that the class tree knows it: groups refuse its nodes as
/// dropped members. The plug-in that brings the class makes its nodes; this
/// factory makes none.
class QV_EXPORT QVPluginNode_Factory : public QVSceneNodeFactory {
public:
    /// 8B8DF2B5-B33D-11D7-AB89-00039366FB58
    static constexpr KWUUID kClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};

    QVPluginNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVPluginNode_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVPluginNode_Factory* _instance;

    /// Null: the plug-in makes its nodes.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override;
    QVSceneNode* createNodeInstance(QVSceneNode* source) override;
};
