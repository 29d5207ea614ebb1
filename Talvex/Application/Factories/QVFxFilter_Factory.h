#pragma once

#include <Talvex/Application/QVEffectFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVFxFilter;

/// Makes plug-in filters. A plug-in filter needs its plug-in's version and
/// parameter mode, so only the four-argument forms create; the two-argument
/// ones answer null. Besides start-up, an image element that adds its
/// tone-mapping filter may make the singleton first, with the identifiers
/// below.
class QV_EXPORT QVFxFilter_Factory : public QVEffectFactoryT<QVFxFilter> {
public:
    QVFxFilter_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFxFilter_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVFxFilter_Factory* _instance;

    /// The identifiers and flags the singleton is made with.
    static constexpr KWUUID kClassID{0xDECA4859u, 0xB16011D7u, 0xA12D0003u, 0x936F6F92u};
    /// The effect root's identifier.
    static constexpr KWUUID kParentID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u};
    static constexpr std::uint32_t kFlags = 1;

    /// Null: use the four-argument form.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;

    /// Null: use the four-argument form.
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override;

    /// A new, finished QVFxFilter for the plug-in `name` (a plug-in identifier or
    /// class name) with `objectID` (0: the next value of the global object-ID
    /// counter), the plug-in version it was made with and whether the plug-in
    /// builds its parameters itself.
    virtual QVFactoryBase* create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                  bool dynamicParams);
    /// As the four-argument `create`.
    virtual QVEffect* createEffect(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                   bool dynamicParams);
};
