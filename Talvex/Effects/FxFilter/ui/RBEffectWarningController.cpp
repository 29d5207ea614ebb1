/*
 * Draws a heading row that warns about a switched-off plug-in effect and explains the reason on
 * request. An inspector asks wantsWarning() first and then builds this controller in place of the
 * plain labelled heading. Label and explanation both come from localised templates into which the
 * channel's name is put.
 */
#include <Talvex/Effects/FxFilter/ui/RBEffectWarningController.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVChanLabelController.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Interaction.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>

namespace {

// Replaces the first "%@" only, and a text without one comes back unchanged. A template "%@ is
// off" with the name "Glow" would give "Glow is off".
std::string formatted(const char* key, const std::string& name)
{
    std::string text = QVLocalizedUTF8(key);
    if (const auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

} // namespace

RBEffectWarningController::RBEffectWarningController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    // The row has to exist before its label, value frame and view are used below.
    buildRow(context, true, false);
    if (QVChanLabelController* label = labelController())
        label->setCustomLabelString(KWString(warningLabel()));
    const ui::Rect value = valueFrame();
    // Starting at 2 with a height of kRowHeight - 4 leaves 2 units free above and below the
    // button.
    _warningButton = std::make_shared<WGButton>(ui::Rect(value.minX(), 2, 18, kRowHeight - 4));
    _warningButton->setTitle("!");
    // The action captures this controller, so it may run only while the controller is alive.
    _warningButton->setAction([this](WGButton&) { showWarning(); });
    pView->addSubview(_warningButton);
}

RBEffectWarningController::~RBEffectWarningController() = default;

bool RBEffectWarningController::wantsWarning(const QVChannelBase* channel)
{
    // A null channel or one that is not a folder fails the cast and gets the ordinary heading.
    const auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    return folder && folder->getLabelCtlrClassName() == kClassName;
}

bool RBEffectWarningController::isKindOfClass(const std::string& name) const
{
    return name == kClassName || QVLabeledParamController::isKindOfClass(name);
}

std::string RBEffectWarningController::warningLabel() const
{
    return formatted("Effect Warning Label", pChan ? pChan->getName().toUTF8() : std::string());
}

void RBEffectWarningController::showWarning()
{
    rt::Alert alert;
    alert.title = QVLocalizedUTF8("Extenda Misbehaving Message Text");
    alert.message = alert.title;
    alert.informativeText =
        formatted("Extenda Misbehaving Informative Text", pChan ? pChan->getName().toUTF8() : std::string());
    // A sheet on the inspector's window; an alert of its own without one.
    if (ui::Window* window = pView ? pView->window() : nullptr)
        rt::Interaction::current().beginSheet(alert, window, [](int) {});
    else
        rt::Interaction::postAlert(std::move(alert));
}
