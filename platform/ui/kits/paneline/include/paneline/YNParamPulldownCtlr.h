#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

#include <memory>

class QVChanLabelController;

namespace ui {
class Menu;
}

/// The parameter pull-down at the end of a row (its triangle shown while
/// the pointer is over it): a press pops up the row's
/// parameter menu, "Reset Parameter" first, then the row's own items
/// (addCustomItemsToParameterPulldown of the row it sits in).
class PN_EXPORT YNParamPulldownCtlr : public QVViewController {
public:
    static double defaultWidth() { return 16.0; }
    YNParamPulldownCtlr(QVChannelBase* channel, YNBuildContext* context);
    ~YNParamPulldownCtlr() override;

    /// The label controller whose resetChannel: the menu's Reset calls.
    /// Unset, it is the label controller of the row the pull-down sits in.
    void setResetDelegate(QVChanLabelController* delegate) { _resetDelegate = delegate; }
    QVChanLabelController* resetDelegate() const;

    /// The parameter menu as it is now (its items sent to this pull-down).
    std::shared_ptr<ui::Menu> parameterMenu();
    /// Pops the parameter menu up under the pull-down.
    void popUpParameterMenu();
    /// The menu popped up last (null before the first press).
    const std::shared_ptr<ui::Menu>& lastParameterMenu() const { return _lastMenu; }
    /// Reset: the reset delegate resets the channel; without one the row's
    /// channels are reset as one edit here.
    void resetParameter();
    /// Stays defaultWidth wide at the right end of its row.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;

private:
    QVChanLabelController* _resetDelegate = nullptr;
    std::shared_ptr<ui::Menu> _lastMenu;
};

/// Adds a parameter pull-down (YNParamPulldownCtlr) for `channel` to
/// `controller`'s row, at its right end.
PN_EXPORT void addPulldownControllerToController(QVViewController* controller, QVChannelBase* channel,
                                                 YNBuildContext* context);
