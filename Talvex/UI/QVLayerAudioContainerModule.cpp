#include <Talvex/UI/QVLayerAudioContainerModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVLayerAudioContainerModule::QVLayerAudioContainerModule() : QVProViewModule("QVLayerAudioContainer", "Layers") {}

QVLayerAudioContainerModule::~QVLayerAudioContainerModule() = default;

std::shared_ptr<ui::View> QVLayerAudioContainerModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0));
}
