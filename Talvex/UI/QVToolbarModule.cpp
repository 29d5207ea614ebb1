#include <Talvex/UI/QVToolbarModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVToolbarModule::QVToolbarModule() : QVProViewModule(QVToolbarModuleID, "Toolbar") {}

QVToolbarModule::~QVToolbarModule() = default;

std::shared_ptr<ui::View> QVToolbarModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(60 / 255.0, 60 / 255.0, 60 / 255.0));
}
