#pragma once

#include <Talvex/UI/QVTimelineRow.h>

class QVTimelineViewForAudioEditor;

/// The one row of the audio editor's timeline: the track's bar (and the
/// drop bar, locked over its whole range when the track is locked). A press
/// on the body slips the content, the content following the pointer; the
/// ends trim; the master track answers nothing.
class QV_EXPORT QVTimelineRowForAudioEditor : public QVTimelineRow {
public:
    explicit QVTimelineRowForAudioEditor(QVTimelineViewForAudioEditor* timeline);
    ~QVTimelineRowForAudioEditor() override;

    bool topped() const override { return false; }
    void buildout() override;
    int checkMouseInBars(const ui::Event& event, ui::Point location, std::set<QVChannelObjectRoot*>& rootList,
                         signed char* selected, KWTimeRange& selectRange, KWTimeRange& dragRange) override;
    /// The press answer for a base answer and the row's object: none for
    /// the master track; the base's slip bit removed, a whole-bar move
    /// turned into a reversed content slip, a plain slip into nothing.
    static int editorMode(int baseAnswer, bool masterTrack);
};
