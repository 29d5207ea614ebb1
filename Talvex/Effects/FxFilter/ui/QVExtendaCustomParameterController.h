#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>

class FxCustomParameterView;
class FxPlugIn;
class QVExtendaSharedBase;

/// The inspector row of a custom parameter whose plug-in draws its own
/// interface: the plug-in's view fills the row, with the animation control
/// and the reset pull-down at its end unless the row is in a HUD (or its
/// class leaves them out). A channel without a plug-in instance, a plug-in
/// without a view, or a channel hidden from the inspector for the moment
/// (0x400000) gives a row without view.
class QV_EXPORT QVExtendaCustomParameterController : public QVViewControllerGroup {
public:
    /// Width and height sizable: the autoresizing mask of the row's view
    /// and of the plug-in's view.
    static constexpr int kSizableMask = 0x12;

    QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context);
    ~QVExtendaCustomParameterController() override;

    static bool shouldDisplayAnimIndicator() { return true; }
    static bool shouldDisplayReset() { return true; }

    /// The plug-in instance owning `channel` (through its object), or null.
    static QVExtendaSharedBase* instanceOf(const QVChannelBase* channel);
    /// The plug-in object of the channel's instance, or null.
    FxPlugIn* plugin() const;
    /// The plug-in's view (owned by the row), or null.
    FxCustomParameterView* customView() const { return _customView; }
    /// The row's view holding the plug-in's view, or null.
    ui::View* customViewHolder() const { return _customHolder.get(); }
    int autoresizingMask() const { return _mask; }
    int customViewAutoresizingMask() const { return _customMask; }
    /// Rows of plug-in views take any width.
    double suggestedMaxParamWidth() const { return 3.4028235e38; }
    /// Marks the row's view and everything in it as needing display.
    void update() override;

protected:
    /// What the class's decorations are (the colour-correction row has none).
    QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context, bool animIndicator, bool reset);

private:
    void build(YNBuildContext* context, bool animIndicator, bool reset);

    FxCustomParameterView* _customView = nullptr;
    std::shared_ptr<ui::View> _customHolder;
    int _mask = 0;
    int _customMask = 0;
};
