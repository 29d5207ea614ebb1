#include <Talvex/UI/QVAudioListModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVAudioListModule::QVAudioListModule() : QVProViewModule("QVAudioList", "Audio") {}

QVAudioListModule::~QVAudioListModule() = default;

std::shared_ptr<ui::View> QVAudioListModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0));
}
