#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

QVFxGenerator::QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                             bool dynamicParams)
    : QVImageGenerator(factory, name, objectID), _pluginVersion(pluginVersion), _dynamicParams(dynamicParams)
{
}

QVFxGenerator::QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), _pluginVersion(source._pluginVersion),
      _dynamicParams(source._dynamicParams)
{
}

QVFxGenerator::~QVFxGenerator() = default;
