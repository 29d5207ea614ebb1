/*
 * Binds the effect factory template to QVCIPluginEffect, supplying a description key as its only
 * text.
 */
#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Effects/QVCIPluginEffect.h>

namespace {

const QVCoreFactoryTexts kCIPluginEffectTexts{
    .descriptionKey = "Extenda Filter Desc",
};

} // namespace

// Puts the template's compiled members in this file, the one place that includes the full
// QVCIPluginEffect definition for them.
template class QVEffectFactoryT<QVCIPluginEffect>;

QVCIPluginEffect_Factory* QVCIPluginEffect_Factory::_instance = nullptr;

QVCIPluginEffect_Factory::QVCIPluginEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVEffectFactoryT(kCIPluginEffectTexts, classID, parentID, flags)
{
}

QVCIPluginEffect_Factory::~QVCIPluginEffect_Factory() = default;

