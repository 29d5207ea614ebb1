#include <Talvex/UI/QVFootageListModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVFootageListModule::QVFootageListModule() : QVProViewModule("QVFootageList", "Media") {}

QVFootageListModule::~QVFootageListModule() = default;

std::shared_ptr<ui::View> QVFootageListModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0));
}
