#pragma once

// The heading row of one track in the tracking inspectors: its remove
// button and, at the right edge, an 18-point reset button.

#include <Behaviors/BehaviorsExport.h>

#include <paneline/QVViewController.h>

#include <cstdint>
#include <memory>

class QVClassicTracker;
class WGButton;

class BH_EXPORT QVTrackHeadingController : public QVViewController {
public:
    static constexpr const char* kNib = "QVChanTrackHeading";
    static constexpr double kResetButtonWidth = 18.0;

    QVTrackHeadingController(QVClassicTracker* tracker, std::uint32_t trackIndex, bool withRemoveButton,
                             YNBuildContext* context);
    ~QVTrackHeadingController() override;

    /// No largest parameter width.
    double suggestedMaxParamWidth() const;
    /// The remove button's action.
    void removeTrack();
    /// The reset button's action: every channel of the track to its default.
    void resetChannel();
    /// Keeps the reset button at the right edge of the row's view.
    void layoutResetButton();
    /// The row's new width, with the reset button kept at its right edge.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;

    WGButton* removeButton() const { return _pRemoveButton.get(); }
    WGButton* resetButton() const { return _pResetButton.get(); }
    std::uint32_t trackIndex() const { return _trackIndex; }
    std::uint32_t lastPosted() const { return _lastPosted; }
    void postNotification(std::uint32_t flags) override;

    // Filled by the interface file.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGButton> _pRemoveButton;

private:
    std::shared_ptr<WGButton> _pResetButton;
    std::uint32_t _trackIndex = 0;
    QVClassicTracker* _pTracker = nullptr;
    std::uint32_t _lastPosted = 0;
};
