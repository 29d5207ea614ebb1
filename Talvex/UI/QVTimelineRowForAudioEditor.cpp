/*
 * Builds the bars of a one-row timeline and turns the base row's mouse answer into the edits this
 * timeline allows. buildout fills _bars and _overlaps from the row's root, then appends a bar for
 * a pending drop. checkMouseInBars leaves the hit test to the base row and passes the answer
 * through editorMode, which works on the bits alone and touches no row state.
 */
#include <Talvex/UI/QVTimelineRowForAudioEditor.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/QVTimelineViewForAudioEditor.h>

QVTimelineRowForAudioEditor::QVTimelineRowForAudioEditor(QVTimelineViewForAudioEditor* timeline)
    : QVTimelineRow(timeline, 0)
{
}

QVTimelineRowForAudioEditor::~QVTimelineRowForAudioEditor() = default;

int QVTimelineRowForAudioEditor::editorMode(int baseAnswer, bool masterTrack)
{
    if (masterTrack)
        return 0;
    const auto rest = static_cast<std::uint32_t>(baseAnswer) & ~static_cast<std::uint32_t>(kQVTimelineMoveContent);
    // The slip bit is already gone here, so start, end and content together count as a whole-bar
    // move, just as start and end alone do. With a further bit set the equality fails and the
    // remaining bits are returned as they are.
    if (rest == (kQVTimelineMoveStart | kQVTimelineMoveEnd))
        return static_cast<int>(kQVTimelineReverseDelta | kQVTimelineMoveContent);
    return static_cast<int>(rest);
}

int QVTimelineRowForAudioEditor::checkMouseInBars(const ui::Event& event, ui::Point location,
                                                  std::set<QVChannelObjectRoot*>& rootList, signed char* selected,
                                                  KWTimeRange& selectRange, KWTimeRange& dragRange)
{
    QVChannelObjectRoot* root = getRoot();
    // Returning here skips the base call, so rootList, selected and both ranges keep the caller's
    // values.
    if (!root || dynamic_cast<QVAudioMasterTrack*>(root->getManipulator()))
        return 0;
    return editorMode(QVTimelineRow::checkMouseInBars(event, location, rootList, selected, selectRange, dragRange),
                      false);
}

void QVTimelineRowForAudioEditor::buildout()
{
    QVChannelObjectRoot* root = getRoot();
    // Without a root, _built and the previous bars stay untouched.
    if (!root)
        return;
    // The row's bars are the root's own, without its children.
    _built = true;
    _bars.clear();
    std::vector<QVTimelineBar> bars;
    addRootNoRecursion(root, &bars, nullptr, nullptr, nullptr, nullptr);
    // Bars that overlap are merged, the overlaps kept for drawing.
    std::vector<QVTimelineOverlap> overlaps;
    mergeBars(_bars, &overlaps, bars);
    if (overlaps.empty())
        _overlaps.reset();
    else
        _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>(std::move(overlaps));
    // A drop onto this row shows as a selected bar of its own, with its overlaps.
    if (_timeline->droppingOnLayer(_row)) {
        QVTimelineBar drop;
        if (std::optional<std::string> name = _timeline->getDropName())
            drop.name = KWString(*name);
        drop.timeRange = _timeline->getDropRange();
        drop.colorIndex = _timeline->getDropColor();
        drop.alpha = 0.8f;
        drop.kind = kQVTimelineBarKindObject;
        drop.selected = true;
        if (root->isLocked(true))
            drop.lockedRanges.push_back(drop.timeRange);
        std::vector<QVTimelineBar> one;
        one.push_back(drop);
        if (!_overlaps)
            _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>();
        // This runs before the drop joins _bars, so the drop is not checked against itself; one
        // holds a copy, which leaves drop free to be moved below.
        checkBarsForOverlaps(one, _bars, *_overlaps, frameDuration());
        _bars.push_back(std::move(drop));
    }
    // Children show as objects in the audio editor.
    for (QVTimelineBar& b : _bars)
        if (b.kind == kQVTimelineBarKindChild)
            b.kind = kQVTimelineBarKindObject;
}
