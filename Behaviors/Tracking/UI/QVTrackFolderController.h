#pragma once

// The folder label of one track: its checkbox enables the track; with
// Option held it solos the track (every other track off, in one undo step).

#include <Behaviors/BehaviorsExport.h>

#include <paneline/QVChanLabelController.h>

#include <cstdint>

class QVClassicTracker;
class QVTrackEnableButton;

class BH_EXPORT QVTrackFolderController : public QVFolderLabelController {
public:
    QVTrackFolderController(QVChannelBase* trackFolder, QVClassicTracker* tracker, YNBuildContext* context);
    ~QVTrackFolderController() override;

    /// The checkbox's action: sender is the track's enable button.
    void enableObject(QVTrackEnableButton& sender);
    QVChannelBase* associatedChannel() const { return channel(); }
    std::uint32_t lastPosted() const { return _lastPosted; }
    void postNotification(std::uint32_t flags) override;

private:
    QVClassicTracker* _tracker = nullptr;
    std::uint32_t _lastPosted = 0;
};
