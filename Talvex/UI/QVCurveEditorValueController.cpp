/*
 * Asks the current interaction for a number, preferring its own Entry implementation over the
 * plain number entry.
 */
#include <Talvex/UI/QVCurveEditorValueController.h>

#include <runtime/Interaction.h>

QVCurveEditorValueController::Entry::~Entry() = default;

bool QVCurveEditorValueController::openWithLocation(ui::Point location, double& value)
{
    rt::Interaction& interaction = rt::Interaction::current();
    // The fields edit this copy, so cancelling leaves the caller's value unchanged.
    double typed = value;
    if (auto* entry = dynamic_cast<Entry*>(&interaction)) {
        if (!entry->runValueEntry(location, typed))
            return false;
    } else if (!interaction.runNumberEntry(location.x, location.y, typed)) {
        return false;
    }
    value = typed;
    return true;
}
