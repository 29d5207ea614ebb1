#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCIPluginGenerator;

/// Makes generators that run a system image-filter plug-in, named by the
/// generator's name. The generic two-argument `create` answers null; the
/// node operations create.
class QV_EXPORT QVCIPluginGenerator_Factory : public QVSceneNodeFactoryT<QVCIPluginGenerator> {
public:
    QVCIPluginGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCIPluginGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCIPluginGenerator_Factory* _instance;

    /// Null: use `createNode`.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A new QVCIPluginGenerator with `name` and `objectID` (0: the next value of the
    /// global object-ID counter).
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;

    /// A new QVCIPluginGenerator as by the two-argument `createNode`; the plug-in version
    /// and parameter mode are not used.
    virtual QVFactoryBase* create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                  bool dynamicParams);
    /// As the four-argument `create`.
    virtual QVSceneNode* createNode(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                    bool dynamicParams);
};
