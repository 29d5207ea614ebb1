#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>

#include <memory>
#include <string>

class QVRigWidget;
class QVRigWidgetTagsView;

/// A rig slider widget's value row: the kit's number slider with the strip
/// of snapshot tags under it (the row 24 points taller). A change of the
/// value brackets the widget's active-snapshot changes so that their undo
/// state is recorded once. Made by the class name "QVRigWidgetSliderCtlr".
class QV_EXPORT QVRigWidgetSliderCtlr : public QVChanDoubleController {
public:
    QVRigWidgetSliderCtlr(QVChannelBase* channel, YNBuildContext* context);
    ~QVRigWidgetSliderCtlr() override;

    QVRigWidget* widget() const { return _pWidget; }
    QVRigWidgetTagsView* tagsView() const { return _pTagsView.get(); }

    void update() override;
    void enable() override;
    void disable() override;
    void aboutToChangeChannel(QVChannelBase* channel = nullptr) override;
    void didChangeChannel() override;
    /// A change within a gesture: the row and the canvas show it.
    void didChangeChannelDelta();
    bool isKindOfClass(const std::string& name) const override;

    /// Registers the class under its name with the kit.
    static void registerControllerClass();

protected:
    void layOutValue() override;

private:
    void placeTagsView();

    QVRigWidget* _pWidget = nullptr;
    std::shared_ptr<QVRigWidgetTagsView> _pTagsView;
};
