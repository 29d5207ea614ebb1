#include <Talvex/UI/QVMarkerInfoPanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>

namespace {

QVMarkerInfoPanel::Runner gMarkerInfoRunner;


QVTimeMarkerSet::iterator infoMarkerAt(QVTimeMarkerSet& set, const CMTime& t) { return set.find(QVTimeMarker(t)); }

} // namespace

QVMarkerGlobalInfoPanel::~QVMarkerGlobalInfoPanel() = default;

QVMarkerInfoPanel::QVMarkerInfoPanel() = default;

QVMarkerInfoPanel::~QVMarkerInfoPanel() = default;

bool QVMarkerInfoPanel::isMarkerTypeInTheSameClassAs(int a, int b)
{
    if (a == b)
        return true;
    auto buildIn = [](int k) { return k == 3 || k == 4; };
    auto buildOut = [](int k) { return k == 5 || k == 6 || k == 7; };
    return (buildIn(a) && buildIn(b)) || (buildOut(a) && buildOut(b));
}

QVMarkerInfoPanel& QVMarkerInfoPanel::shared()
{
    static QVMarkerInfoPanel* panel = new QVMarkerInfoPanel();
    return *panel;
}

void QVMarkerInfoPanel::setRunner(Runner runner) { gMarkerInfoRunner = std::move(runner); }

void QVMarkerInfoPanel::openWithRoot(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range,
                                     QVDocument* document)
{
    QVMarkerInfoPanel& panel = shared();
    panel.setDocument(document);
    panel.begin(root, marker, range);
    if (!panel.isOpen())
        return;
    if (gMarkerInfoRunner)
        gMarkerInfoRunner(panel);
    panel.end();
}

CMTime QVMarkerInfoPanel::frameDuration() const
{
    if (_document)
        if (QVScene* scene = _document->getScene())
            return scene->getFrameDuration();
    return CMTimeMake(1, 30);
}

void QVMarkerInfoPanel::begin(QVChannelObjectRoot* root, const QVTimeMarker& marker, const KWTimeRange* range)
{
    if (!root)
        return;
    _root = root;
    _global = root->getObjectManipulator() == nullptr;
    if (!root->getTimeMarkers())
        root->setTimeMarkers(new QVTimeMarkerSet());
    _input = root->getTimeMarkers();
    _working = std::make_unique<QVTimeMarkerSet>(*_input);
    _range = range ? *range : KWTimeRange();
    _current = marker;
    _refusedTime = false;
    _enables.kinds.fill(true);
    if (_document && _document->getDocumentType() == kQVDocumentTypeTransition)
        for (std::size_t k = 0; k < _enables.kinds.size(); ++k)
            _enables.kinds[k] = k == 0 || k == 8;
    copyCurrentMarkerToPanel();
    checkButtonEnables();
}

void QVMarkerInfoPanel::end()
{
    _working.reset();
    _input = nullptr;
    _root = nullptr;
}

void QVMarkerInfoPanel::copyCurrentMarkerToPanel()
{
    _fields = Fields();
    if (!_working)
        return;
    auto it = infoMarkerAt(*_working, _current.range.start);
    if (it == _working->end())
        return;
    // The marker as the working copy holds it (the caller's may be a copy
    // that only gives the time).
    _current = *it;
    const CMTime fd = frameDuration();
    _fields.label = _current.getLabel().toUTF8();
    _fields.time = KW_CMTimeDivideToFloat64(_root->localToGlobalTime(_current.range.start), fd);
    _fields.duration = KW_CMTimeDivideToFloat64(_current.range.duration, fd);
    _fields.comment = _current.comment.toUTF8();
    _fields.colorSegment = toUIOrder(_current.color);
    _fields.kind = _current.type;
}

CMTime QVMarkerInfoPanel::typedStart() const
{
    const CMTime fd = frameDuration();
    return _root->globalToLocalTime(CMTimeMultiplyByFloat64(fd, std::floor(_fields.time + 0.5)));
}

bool QVMarkerInfoPanel::copyPanelToCurrentMarker()
{
    if (!_working)
        return true;
    auto it = infoMarkerAt(*_working, _current.range.start);
    if (it == _working->end())
        return true;
    const CMTime fd = frameDuration();
    QVTimeMarker edited = _current;
    const int oldKind = _current.type;
    if (oldKind == kQVMarkerStandard)
        edited.label = KWString(_fields.label);
    edited.range.start = typedStart();
    // A start another marker of the copy holds would replace that marker
    // (or lose this one): the entry is refused and the panel keeps its field.
    if (auto taken = infoMarkerAt(*_working, edited.range.start); taken != _working->end() && *taken != _current) {
        _refusedTime = true;
        _fields.time = KW_CMTimeDivideToFloat64(_root->localToGlobalTime(_current.range.start), fd);
        beep();
        return false;
    }
    _refusedTime = false;
    edited.range.duration = CMTimeMultiplyByFloat64(fd, std::floor(_fields.duration + 0.5));
    if (!_fields.comment.empty())
        edited.comment = KWString(_fields.comment);
    const int colour = toMarkerOrder(_fields.colorSegment);
    edited.color = colour < 0 ? 0 : colour;
    edited.type = _fields.kind < 0 ? 0 : _fields.kind;

    if (edited.type >= 3 && edited.type <= 8) {
        std::vector<QVTimeMarker> demote;
        for (const QVTimeMarker& m : *_working)
            if (m != _current && isMarkerTypeInTheSameClassAs(m.type, edited.type))
                demote.push_back(m);
        for (const QVTimeMarker& m : demote) {
            QVTimeMarker demoted = m;
            demoted.type = kQVMarkerStandard;
            if (m.type == kQVMarkerLoopEnd)
                demoted.range.start = KW_CMTimeSaferSubtract(m.range.start, fd);
            _working->erase(m);
            // A demoted marker whose new start is taken keeps its old one.
            if (!_working->insert(demoted).second) {
                demoted.range.start = m.range.start;
                _working->insert(demoted);
            }
        }
    }
    _working->erase(_current);
    _working->insert(edited);
    _current = *infoMarkerAt(*_working, edited.range.start);
    return true;
}

int QVMarkerInfoPanel::toUIOrder(int color) { return kToUIOrder[static_cast<std::size_t>(((color % 9) + 9) % 9)]; }

int QVMarkerInfoPanel::toMarkerOrder(int segment)
{
    return segment >= 0 && segment < 9 ? kToMarkerOrder[static_cast<std::size_t>(segment)] : -1;
}

void QVMarkerInfoPanel::updateValidTimeRange(bool projectLoopEnd)
{
    const CMTime fd = frameDuration();
    const double start = KW_CMTimeDivideToFloat64(_range.start, fd);
    const double end = KW_CMTimeDivideToFloat64(_range.getEnd(), fd);
    _enables.timeMin = projectLoopEnd ? start + 1 : start;
    _enables.timeMax = projectLoopEnd ? end : end - 1;
}

void QVMarkerInfoPanel::updateValidDuration(bool standardMarker)
{
    const CMTime fd = frameDuration();
    _enables.durationMin = 0;
    _enables.durationMax = KW_CMTimeDivideToFloat64(_range.getEnd(), fd) - 1;
    _enables.duration = standardMarker;
}

void QVMarkerInfoPanel::checkButtonEnables()
{
    if (!_working)
        return;
    auto it = infoMarkerAt(*_working, _current.range.start);
    const bool found = it != _working->end();
    _enables.deleteButton = !_working->empty();
    _enables.label = found && it->type == kQVMarkerStandard;
    updateValidTimeRange(found && it->type == kQVMarkerLoopEnd);
    updateValidDuration(found && it->type == kQVMarkerStandard);
    _enables.previous = found && it != _working->begin();
    _enables.next = found && std::next(it) != _working->end();
}

bool QVMarkerInfoPanel::timeNotify()
{
    if (!_working)
        return true;
    const CMTime t = typedStart();
    auto it = infoMarkerAt(*_working, t);
    if (it != _working->end() && *it != _current) {
        _fields.time = KW_CMTimeDivideToFloat64(_root->localToGlobalTime(_current.range.start), frameDuration());
        _refusedTime = true;
        beep();
        return false;
    }
    return true;
}

void QVMarkerInfoPanel::typeNotify()
{
    copyPanelToCurrentMarker();
    copyCurrentMarkerToPanel();
    checkButtonEnables();
}

void QVMarkerInfoPanel::goBackForward(int segment)
{
    if (segment == 0)
        previousNotify();
    else
        nextNotify();
}

void QVMarkerInfoPanel::previousNotify()
{
    if (!_working || _working->size() < 2)
        return;
    auto it = infoMarkerAt(*_working, _current.range.start);
    if (it != _working->end() && it != _working->begin()) {
        const QVTimeMarker neighbour = *std::prev(it);
        if (copyPanelToCurrentMarker()) {
            // A commit may have demoted the neighbour: show it as it is now.
            auto now = infoMarkerAt(*_working, neighbour.range.start);
            if (now == _working->end())
                now = infoMarkerAt(*_working, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _current = now != _working->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

void QVMarkerInfoPanel::nextNotify()
{
    if (!_working || _working->size() < 2)
        return;
    auto it = infoMarkerAt(*_working, _current.range.start);
    if (it != _working->end() && std::next(it) != _working->end()) {
        const QVTimeMarker neighbour = *std::next(it);
        if (copyPanelToCurrentMarker()) {
            auto now = infoMarkerAt(*_working, neighbour.range.start);
            if (now == _working->end())
                now = infoMarkerAt(*_working, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _current = now != _working->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

bool QVMarkerInfoPanel::okNotify()
{
    if (!_working)
        return true;
    if (!copyPanelToCurrentMarker())
        return false;
    bool same = _working->size() == _input->size();
    if (same)
        for (auto a = _working->begin(), b = _input->begin(); a != _working->end(); ++a, ++b)
            if (*a != *b) {
                same = false;
                break;
            }
    if (!same) {
        if (_document)
            _document->addToUndo(new QVMarkersUndo(*_root), QVLocalizedString("Undo Marker Edit"));
        *_input = *_working;
        if (_document)
            _document->postNotification(0x400);
    }
    return true;
}

void QVMarkerInfoPanel::deleteNotify()
{
    if (!_working)
        return;
    if (!_working->empty())
        if (auto it = infoMarkerAt(*_working, _current.range.start); it != _working->end())
            _working->erase(it);
    if (_document)
        _document->addToUndo(new QVMarkersUndo(*_root), QVLocalizedString("Undo Marker Delete"));
    *_input = *_working;
    if (_document)
        _document->postNotification(0x400);
}

void QVMarkerInfoPanel::cancelNotify() {}
