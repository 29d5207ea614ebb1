#pragma once

// The Custom behaviour's add row: a pull-down of the parameters of the object
// the behaviour is on; a choice adds a parameter driving it.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVChooseChanController.h>

#include <functional>
#include <memory>
#include <string>

class QVGenericBehavior;

namespace ui {
class View;
} // namespace ui

class BH_EXPORT QVAddChanController : public QVChooseChanController {
public:
    static constexpr const char* kNib = "QVAddChanController";

    QVAddChanController(QVGenericBehavior* behavior, YNBuildContext* context);
    ~QVAddChanController() override;

    bool isKindOfClass(const std::string& name) const override;
    QVGenericBehavior* genericBH() const { return _pGenericBH; }
    /// The behaviour's scene node.
    QVObjectManipulator* appliedToObject() const override;
    /// The kit's rules, and the root folders of Custom behaviours of the
    /// current kind (their own parameters are no targets).
    bool shouldIgnoreChannel(QVChannelBase* channel) override;
    /// Adds a parameter driving the item's channel as one undo step ("Undo
    /// Add Parameter To Custom Behavior") and asks for a rebuild (0x80008).
    void setChannelCB(const ui::MenuItem& item) override;
    /// The row has asked the inspector for a rebuild, which replaces it:
    /// its pull-down, menu and view, which the toolkit may still be closing
    /// the chosen item's menu with, are kept for kDelayedRelease seconds.
    void delayedRelease();
    static constexpr double kDelayedRelease = 10.0;
    bool isReleasePending() const { return _releasePending; }

    // Outlet (the nib sets it): the view the pull-down sits in.
    std::shared_ptr<ui::View> _pNibView;

protected:
    /// The nib loaded, `nibFailure` logged when it cannot be.
    QVAddChanController(QVGenericBehavior* behavior, YNBuildContext* context, const char* nibFailure);
    /// Aborts the scene's renders, records `undoKey`, runs `edit`, marks the
    /// row for release and posts 0x80008.
    void performChoice(const char* undoKey, const std::function<void(QVGenericBehavior&)>& edit);

    QVGenericBehavior* _pGenericBH = nullptr;

private:
    bool _releasePending = false;
};
