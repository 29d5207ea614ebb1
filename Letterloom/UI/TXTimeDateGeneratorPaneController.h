#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>

class TXTimeDateGenerator;

/// The generator pane of a time/date generator: the brick of its parameters
/// with the set-to-now and region rows. Animate shows Start and End (at
/// Value's column widths) instead of Value and the set-to-now row.
class TXUI_EXPORT TXTimeDateGeneratorPaneController : public QVAutoTextGeneratorController {
public:
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void updateAnimate(TXTimeDateGenerator* generator);
    /// The rows by their channels, then the set-to-now row by Animate (it
    /// stands for the generator, not for a channel of its own).
    void updateHideShowState() override;
    QVViewController* setToNowRow() const { return _setToNowRow; }

protected:
    using QVAutoTextGeneratorController::QVAutoTextGeneratorController;
    friend class QVAutoInspectorController;
    void buildGeneratorRows(QVSceneNode* node, YNBuildContext* context) override;

private:
    TXTimeDateGenerator* dateGenerator() const;
    void hideSetToNowRow(bool hidden);
    QVViewController* _setToNowRow = nullptr;
};
