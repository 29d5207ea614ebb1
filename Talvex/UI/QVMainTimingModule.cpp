#include <Talvex/UI/QVMainTimingModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVMainTimingModule::QVMainTimingModule() : QVProViewModule("QVMainTiming", "Timing") {}

QVMainTimingModule::~QVMainTimingModule() = default;

std::shared_ptr<ui::View> QVMainTimingModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
}
