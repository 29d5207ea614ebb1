/*
 * Adds the absolute-points checkbox to the plug-in generator when built from a name; the copy
 * constructor adds nothing and relies on the base class to copy it.
 */
#include <Talvex/CompositorObject/QVCIPluginGenerator.h>

QVCIPluginGenerator::QVCIPluginGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFxGenerator(factory, name, objectID, 0, false)
{
    getParameterHandler().addAbsolutePointCheckbox(QVExtendaParameterHandler::kAbsolutePointsID);
}

QVCIPluginGenerator::QVCIPluginGenerator(const QVCIPluginGenerator& source, std::uint32_t copyFlags)
    : QVFxGenerator(source, copyFlags)
{
}

QVCIPluginGenerator::~QVCIPluginGenerator() = default;
