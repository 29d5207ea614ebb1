#include <Talvex/UI/QVCurveEditorValueController.h>

#include <runtime/Interaction.h>

QVCurveEditorValueController::Entry::~Entry() = default;

bool QVCurveEditorValueController::openWithLocation(ui::Point location, double& value)
{
    auto* entry = dynamic_cast<Entry*>(&rt::Interaction::current());
    if (!entry)
        return false;
    double typed = value;
    if (!entry->runValueEntry(location, typed))
        return false;
    value = typed;
    return true;
}
