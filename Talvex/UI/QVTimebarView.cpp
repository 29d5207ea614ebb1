/*
 * Binds the base time bar to the scene of the current document: time and range calls go to the
 * scene, undo steps to the document. The scene is looked up afresh on each call, so with no
 * document or scene the getters return a default range or time zero and the setters do nothing.
 * findSnaps lets the base build its list first, then appends the scene's time markers to that same
 * list.
 */
#include <Talvex/UI/QVTimebarView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkersBase.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>

QVTimebarView::QVTimebarView(const ui::Rect& frame) : QVTimebarViewBase(frame) {}

QVTimebarView::~QVTimebarView() = default;

QVScene* QVTimebarView::scene()
{
    QVDocument* document = currentQVDocument();
    return document ? document->getScene() : nullptr;
}

KWTimeRange QVTimebarView::getDisplayRange()
{
    QVScene* s = scene();
    return s ? s->getTimeRange() : KWTimeRange();
}

KWTimeRange QVTimebarView::getActiveRange() { return getDisplayRange(); }

CMTime QVTimebarView::getCurrentTime()
{
    QVScene* s = scene();
    return s ? s->getCurrentTime() : kCMTimeZero;
}

void QVTimebarView::setCurrentTime(const CMTime& time)
{
    if (QVScene* s = scene())
        s->setCurrentTime(time);
}

KWTimeRange QVTimebarView::getPlayRange()
{
    QVScene* s = scene();
    return s ? s->getPlayRange() : KWTimeRange();
}

void QVTimebarView::setPlayRange(const KWTimeRange& range)
{
    if (QVScene* s = scene())
        s->setPlayRange(range);
}

void QVTimebarView::addPlayRangeToUndo(const KWString& undoName)
{
    QVDocument* document = currentQVDocument();
    QVScene* s = scene();
    if (!document || !s)
        return;
    document->addToUndo(new QVSceneRangeUndo(*s, QVSceneRangeUndo::kPlayRangeOnly),
                        QVLocalizedString(undoName));
}

void QVTimebarView::findSnaps()
{
    QVTimebarViewBase::findSnaps();
    if (!_snaps)
        return;
    QVScene* s = scene();
    const QVTimeMarkerSet* markers = s && s->getRootChannel() ? s->getRootChannel()->getTimeMarkers() : nullptr;
    if (!markers)
        return;
    const CMTime fd = frameDuration();
    for (const QVTimeMarker& marker : *markers) {
        // The remainder wraps the colour round nine entries, so a marker colour of 10 takes entry
        // 1.
        const std::optional<ui::Color> color = QVTimingMarkerColors::light(marker.color % 9);
        _snaps->emplace_back(color, QVTimeSnap::kPoint, marker.range.start);
        // A range's end is exclusive: a marker from frame 10 lasting 5 frames ends at 15, and its
        // last frame is 14. A one-frame marker adds its start twice, and the pass below drops the
        // second.
        if (marker.type == kQVMarkerStandard && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0)
            _snaps->emplace_back(color, QVTimeSnap::kPoint,
                                 KW_CMTimeSaferSubtract(marker.range.getEnd(), fd));
    }
    // The base has sorted only its own targets, and the markers were appended after them.
    sortAndUniqueSnaps();
}
