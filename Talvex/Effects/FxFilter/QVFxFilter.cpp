#include <Talvex/Effects/FxFilter/QVFxFilter.h>

QVFxFilter::QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                       bool dynamicParams)
    : QVEffect(factory, name, objectID), _pluginVersion(pluginVersion), _dynamicParams(dynamicParams)
{
}

QVFxFilter::QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags)
    : QVEffect(source, copyFlags), _pluginVersion(source._pluginVersion), _dynamicParams(source._dynamicParams)
{
}

QVFxFilter::~QVFxFilter() = default;
