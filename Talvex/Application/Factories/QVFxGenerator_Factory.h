#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVFxGenerator;

/// Makes plug-in generators. A plug-in generator needs its plug-in's version
/// and parameter mode, so only the four-argument forms create; the
/// two-argument ones answer null.
class QV_EXPORT QVFxGenerator_Factory : public QVSceneNodeFactoryT<QVFxGenerator> {
public:
    QVFxGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFxGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVFxGenerator_Factory* _instance;

    /// Null: use the four-argument form.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// Null: use the four-argument form.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;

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
