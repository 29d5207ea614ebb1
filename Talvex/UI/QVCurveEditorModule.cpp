#include <Talvex/UI/QVCurveEditorModule.h>

#include <Talvex/UI/QVModuleFillView.h>

QVCurveEditorModule::QVCurveEditorModule() : QVProViewModule("QVCurveEditor", "Keyframe Editor") { hide(nullptr); }

QVCurveEditorModule::~QVCurveEditorModule() = default;

std::shared_ptr<ui::View> QVCurveEditorModule::makeView()
{
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(40 / 255.0, 40 / 255.0, 40 / 255.0));
}
