#include <Talvex/UI/QVLayerListModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVLayerListModule::QVLayerListModule() : QVProViewModule("QVLayerList", "Layers") {}

QVLayerListModule::~QVLayerListModule() = default;

std::shared_ptr<ui::View> QVLayerListModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0));
}
