/*
 * Makes plug-in filters through two parallel entry points that differ only in the pointer type
 * they return; both need the plug-in version and parameter mode.
 */
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

namespace {

const QVCoreFactoryTexts kFxFilterTexts{
    .descriptionKey = "Quellix Filter Desc",
};

} // namespace

template class QVEffectFactoryT<QVFxFilter>;

QVFxFilter_Factory* QVFxFilter_Factory::_instance = nullptr;

QVFxFilter_Factory::QVFxFilter_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactoryT(kFxFilterTexts, classID, parentID, flags)
{
}

QVFxFilter_Factory::~QVFxFilter_Factory() = default;

// Without this override, the four-argument create would hide the inherited two-argument form from
// callers using this class.
QVFactoryBase* QVFxFilter_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVEffect* QVFxFilter_Factory::createEffect(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVFxFilter_Factory::create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                          bool dynamicParams)
{
    // Keep these arguments in step with createEffect, so that both entry points build the same
    // filter.
    return QVMakeFinished<QVFxFilter>(this, name, objectID, pluginVersion, dynamicParams);
}

QVEffect* QVFxFilter_Factory::createEffect(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                           bool dynamicParams)
{
    return QVMakeFinished<QVFxFilter>(this, name, objectID, pluginVersion, dynamicParams);
}
