#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVCIPluginGenerator;

/// Makes generators that run a system image-filter plug-in, named by the
/// generator's name. The generic two-argument `create` answers null; the
/// node operations create.
class QV_EXPORT QVCIPluginGenerator_Factory : public QVCoreFactory<QVSceneNodeFactory> {
public:
    QVCIPluginGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCIPluginGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCIPluginGenerator_Factory* _instance;

    /// Null: use `createNode`.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVCIPluginGenerator) made with `copyFlags`, with copies of
    /// its behaviours and effects; null when the source is not a QVCIPluginGenerator.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// A new QVCIPluginGenerator with `name` and `objectID` (0: the next value of the
    /// global object-ID counter).
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`, without behaviours and effects.
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override;
    /// Null.
    QVSceneNode* createNodeInstance(QVSceneNode* source) override;

    /// A new QVCIPluginGenerator as by the two-argument `createNode`; the plug-in version
    /// and parameter mode are not used.
    virtual QVFactoryBase* create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                  bool dynamicParams);
    /// As the four-argument `create`.
    virtual QVSceneNode* createNode(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                    bool dynamicParams);
};
