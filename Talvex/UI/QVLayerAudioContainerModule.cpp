/*
 * Fills a tab wrapper with the three list modules of the project panel.
 */
#include <Talvex/UI/QVLayerAudioContainerModule.h>

#include <Talvex/UI/QVAudioListModule.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVLayerListModule.h>

QVLayerAudioContainerModule::QVLayerAudioContainerModule() : QVProTabWrapperModule("QVLayerAudioContainer", "Layers")
{
    // The order sets the tab indexes, which the header's toggle and show methods use as fixed
    // numbers.
    addTabbedModule(std::make_shared<QVLayerListModule>());
    addTabbedModule(std::make_shared<QVFootageListModule>());
    addTabbedModule(std::make_shared<QVAudioListModule>());
}

QVLayerAudioContainerModule::~QVLayerAudioContainerModule() = default;
