#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVLabeledParamController.h>

#include <memory>
#include <string>

class WGButton;

/// The heading an inspector shows for a plug-in effect that was turned off
/// because its plug-in misbehaved (its folder's label controller class is
/// "RBEffectWarningController"): the effect's name with the warning that
/// it is off, and a warning button that shows why, the same words the user
/// was told when it happened, as a sheet on the inspector's window (an
/// alert of its own without one).
class QV_EXPORT RBEffectWarningController : public QVLabeledParamController {
public:
    static constexpr const char* kClassName = "RBEffectWarningController";

    RBEffectWarningController(QVChannelBase* channel, YNBuildContext* context);
    ~RBEffectWarningController() override;

    /// Whether `channel` is a folder an inspector draws with this heading.
    static bool wantsWarning(const QVChannelBase* channel);

    bool isKindOfClass(const std::string& name) const override;
    /// The label's text: the effect's name and the warning.
    std::string warningLabel() const;
    /// Shows the explanation (the warning button's action).
    void showWarning();
    WGButton* warningButton() const { return _warningButton.get(); }

private:
    std::shared_ptr<WGButton> _warningButton;
};
