#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>

class TXNumberGenerator;

/// The generator pane of a number generator: the brick of its parameters
/// (Value shown) and its region row. Animate shows Start, End and the random
/// rows instead of Value (at Value's column widths); the style shows only the
/// rows that format it (no precision for styles 5 and 6, thousands separator
/// for styles 0 to 2, capitalise for style 4, minimum digits for style 0);
/// Random names Start and End the minimum and maximum and enables the seed
/// and hold-frame rows.
class TXUI_EXPORT TXNumberGeneratorPaneController : public QVAutoTextGeneratorController {
public:
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void updateAnimate(TXNumberGenerator* generator);
    void updateStyle(TXNumberGenerator* generator);
    void updateRandom(TXNumberGenerator* generator);

protected:
    using QVAutoTextGeneratorController::QVAutoTextGeneratorController;
    friend class QVAutoInspectorController;
    void buildGeneratorRows(QVSceneNode* node, YNBuildContext* context) override;

private:
    TXNumberGenerator* numberGenerator() const;
};
