#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVFxGenerator;

/// Makes plug-in generators. A plug-in generator needs its plug-in's version
/// and parameter mode, so only the four-argument forms create; the
/// two-argument ones answer null.
class QV_EXPORT QVFxGenerator_Factory : public QVCoreFactory<QVSceneNodeFactory> {
public:
    QVFxGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFxGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVFxGenerator_Factory* _instance;

    /// Null: use the four-argument form.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVFxGenerator) made with `copyFlags`, with copies of
    /// its behaviours and effects; null when the source is not a QVFxGenerator.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// Null: use the four-argument form.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`, without behaviours and effects.
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override;
    /// Null.
    QVSceneNode* createNodeInstance(QVSceneNode* source) override;

    /// A new QVFxGenerator for the plug-in `name` (a plug-in identifier or class
    /// name) with `objectID` (0: the next value of the global object-ID
    /// counter), the plug-in version it was made with and whether the plug-in
    /// builds its parameters itself.
    virtual QVFactoryBase* create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                  bool dynamicParams);
    /// As the four-argument `create`.
    virtual QVSceneNode* createNode(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                    bool dynamicParams);
};
