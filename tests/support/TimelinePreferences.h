#pragma once

// The timeline's preferences as a fresh user has them. The preference
// manager is one per process and a new document's timeline starts from its
// preferences, so tests that show the timeline put these back first.

#include <Talvex/Application/QVPreferenceManager.h>

namespace plexa::test {

inline void resetTimelinePreferences()
{
    QVPreferenceManager* p = QVPreferenceManager::Instance();
    p->setTimelineDisplayVideo(true);
    p->setTimelineDisplayAudio(false);
    p->setTimelineDisplayKeyframes(true);
    p->setTimelineDisplayMasks(true);
    p->setTimelineDisplayBehaviors(true);
    p->setTimelineDisplayEffects(true);
    p->setTimelineVideoVerticalZoom(14.0 / 9.0);
    p->setTimelineAudioVerticalZoom(14.0 / 9.0);
    p->setTimelineSnapping(false);
    // Names only: the timeline's goldens show bars without pictures (a test
    // of the pictures asks for them).
    p->setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailNone);
}

} // namespace plexa::test
