#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>

class TXFileBrowseController;
class TXTextFromFileGenerator;

/// The generator pane of a text-from-file generator: one brick of its
/// parameters with the file row first, then speed, custom speed, random and
/// seed. The custom-speed row shows only while the speed is Custom, with the
/// speed row's column widths.
class TXUI_EXPORT TXTextFromFileGeneratorPaneController : public QVAutoTextGeneratorController {
public:
    /// The speed that makes the custom speed count.
    static constexpr int kCustomSpeed = 6;

    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void updateCustomSpeed(TXTextFromFileGenerator* generator);

    QVViewController* speedRow() const { return _speedRow; }
    QVViewController* customSpeedRow() const { return _customSpeedRow; }
    TXFileBrowseController* browseRow() const { return _browseRow; }

protected:
    using QVAutoTextGeneratorController::QVAutoTextGeneratorController;
    friend class QVAutoInspectorController;
    void buildGeneratorRows(QVSceneNode* node, YNBuildContext* context) override;

private:
    TXTextFromFileGenerator* fileGenerator() const;
    QVViewController* _speedRow = nullptr;
    QVViewController* _customSpeedRow = nullptr;
    TXFileBrowseController* _browseRow = nullptr;
};
