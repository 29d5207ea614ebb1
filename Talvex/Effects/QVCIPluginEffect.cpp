/*
 * Sets up a filter for a system image-filter plug-in; only the constructor for new effects adds
 * the checkbox, since a copy gets its channels from the source.
 */
#include <Talvex/Effects/QVCIPluginEffect.h>

QVCIPluginEffect::QVCIPluginEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFxFilter(factory, name, objectID, 0, false)
{
    getParameterHandler().addAbsolutePointCheckbox(QVExtendaParameterHandler::kAbsolutePointsID);
}

QVCIPluginEffect::QVCIPluginEffect(const QVCIPluginEffect& source, std::uint32_t copyFlags)
    : QVFxFilter(source, copyFlags)
{
}

QVCIPluginEffect::~QVCIPluginEffect() = default;
