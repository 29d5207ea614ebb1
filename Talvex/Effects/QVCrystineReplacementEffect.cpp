#include <Talvex/Effects/QVCrystineReplacementEffect.h>

QVCrystineReplacementEffect::QVCrystineReplacementEffect(QVFactory* factory, const KWString& name,
                                                         std::uint32_t objectID, int pluginVersion)
    : QVFxFilter(factory, name, objectID, pluginVersion, false)
{
}

QVCrystineReplacementEffect::QVCrystineReplacementEffect(const QVCrystineReplacementEffect& source,
                                                         std::uint32_t copyFlags)
    : QVFxFilter(source, copyFlags)
{
}

QVCrystineReplacementEffect::~QVCrystineReplacementEffect() = default;
