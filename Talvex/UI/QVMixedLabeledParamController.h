#pragma once

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>

#include <paneline/QVLabeledParamController.h>

#include <paramlink/QVChannelFolder.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

/// The heading row of a material assignment folder: its label side edits
/// the folder's assignment-mode channel while its value side edits the
/// folder itself. Associating the row with another folder gives the label
/// that folder's mode and the value side the folder; resetting the row runs
/// the folder's reset (one default material per shown style), which the
/// folder installs.
class QVMixedLabeledParamController : public QVLabeledParamController {
public:
    using ResetHandler = std::function<void()>;
    /// How the value side resets the folder: as a whole, not channel by
    /// channel.
    static constexpr int kParamResetType = 1;

    /// The row of folder, made of the label controller of its mode channel
    /// and the value controller of the folder (both may be null). The row
    /// is as tall as its label.
    QVMixedLabeledParamController(QVChannelBase* folder, std::unique_ptr<QVViewController> label,
                                  std::unique_ptr<QVViewController> param, YNBuildContext* context)
        : QVLabeledParamController(folder, context)
    {
        pView->setFrame(ui::Rect());
        _viewHeight = 0;
        if (label) {
            _labelSide = label.get();
            addController(std::move(label), true);
        }
        if (param) {
            _paramSide = param.get();
            addController(std::move(param), false);
        }
    }

    bool isKindOfClass(const std::string& name) const override
    {
        return name == "QVMixedLabeledParamController" || QVLabeledParamController::isKindOfClass(name);
    }

    /// Every side takes the columns (the label lays its pop-up out in the
    /// whole row).
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override
    {
        QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    }
    void setIsLabelHidden(bool hidden) override { QVViewController::setIsLabelHidden(hidden); }

    QVViewController* labelSide() const { return _labelSide; }
    QVViewController* paramSide() const { return _paramSide; }
    int paramResetType() const { return kParamResetType; }
    bool paramResetIsRecursive() const { return false; }

    /// The mode channel of a material assignment folder, or null.
    static QVChannelBase* getMaterialAssignmentModeChanFromMaterialAssignmentFolder(QVChannelBase* folder)
    {
        auto* f = dynamic_cast<QVChannelFolder*>(folder);
        return f ? f->getChildWithID(QV3DExtrusionProperties::kAssignmentModeID) : nullptr;
    }
    /// Whether channel is the mode channel of the row's folder (or of a
    /// folder the row is associated with).
    bool isChannelMaterialAssignmentModeChan(const QVChannelBase* channel) const
    {
        if (!channel)
            return false;
        if (channel == getMaterialAssignmentModeChanFromMaterialAssignmentFolder(associatedChannel()))
            return true;
        for (QVChannelBase* folder : associatedChannelList())
            if (channel == getMaterialAssignmentModeChanFromMaterialAssignmentFolder(folder))
                return true;
        return false;
    }

    /// The label side takes the mode channel of channel (a folder), the
    /// value side channel itself, with the same flags; the answer is the
    /// value side's (true without one). Then the row's own list.
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override
    {
        if (_labelSide)
            _labelSide->addOrResetAssociatedChannel(getMaterialAssignmentModeChanFromMaterialAssignmentFolder(channel),
                                                    isAdd, force);
        const bool answer = _paramSide ? _paramSide->addOrResetAssociatedChannel(channel, isAdd, force) : true;
        QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
        return answer;
    }
    using QVViewController::addOrResetAssociatedChannel;

    void setResetHandler(ResetHandler handler) { _reset = std::move(handler); }
    /// The folder's reset; nothing without a handler.
    void reset()
    {
        if (_reset)
            _reset();
    }

private:
    QVViewController* _labelSide = nullptr;
    QVViewController* _paramSide = nullptr;
    ResetHandler _reset;
};
