/*
 * Swaps the folder row's checkbox for one that records modifier keys, and turns its clicks into
 * enabling or disabling the track's channels. enableObject reads the box's state and stored keys,
 * first switches the tracker's tracks off for a solo, then applies the result to the row's folder
 * and the channels in pChanList, and reports the change.
 */
#include "QVTrackFolderController.h"

#include "QVTrackEnableButton.h"

#include <Behaviors/Tracking/QVClassicTracker.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelBase.h>
#include <widgetry/WGButton.h>

namespace {
constexpr std::int32_t kSoloOption = 0x80000;
}

QVTrackFolderController::QVTrackFolderController(QVChannelBase* trackFolder, QVClassicTracker* tracker,
                                                 YNBuildContext* context)
    : QVFolderLabelController(trackFolder, context), _tracker(tracker)
{
    // The track's box remembers the keys of its click: Option solos.
    if (WGButton* box = enableButton()) {
        auto own = std::make_shared<QVTrackEnableButton>(box->frame());
        own->setAction([this](WGButton& sender) { enableObject(static_cast<QVTrackEnableButton&>(sender)); });
        replaceEnableButton(std::move(own));
    }
}

QVTrackFolderController::~QVTrackFolderController()
{
    // The action captures this, and a shared button may outlive the controller; clearing it keeps
    // a later click from reaching a destroyed object.
    if (WGButton* box = enableButton())
        box->setAction(nullptr);
}

void QVTrackFolderController::enableObject(QVTrackEnableButton& sender)
{
    QVChannelBase* folder = associatedChannel();
    if (!folder)
        return;
    QVObjectManipulator* owner = folder->getObjectManipulator();
    auto* scene = owner ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
    const CMTime now = scene ? scene->getCurrentTime() : kCMTimeZero;
    bool on = sender.state() != 0;
    if ((sender.keyModifiers() & kSoloOption) && _tracker) {
        if (scene)
            scene->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Tracker Solo Track")));
        for (int i = 0; i < _tracker->getNumberOfTracks(); ++i)
            _tracker->enableTrack(_tracker->getTrack(i), false);
        if (scene)
            scene->endCaptureModifiedChannels();
        // The loop has switched off this row's track along with the others, so it must come back
        // on whatever the box shows: with a state of 0, on goes from false to true.
        on = true;
    }
    folder->enable(on, false);
    for (QVChannelBase* other : pChanList)
        if (other)
            other->enable(on, false);
    channelChanged(folder, now, 0);
    postNotification(0x8000);
}

void QVTrackFolderController::postNotification(std::uint32_t flags)
{
    _lastPosted = flags;
    QVFolderLabelController::postNotification(flags);
}
