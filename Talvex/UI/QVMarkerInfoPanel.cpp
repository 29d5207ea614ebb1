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
    _pRoot = root;
    _pGlobalPanel = root->getObjectManipulator() == nullptr;
    if (!root->getTimeMarkers())
        root->setTimeMarkers(new QVTimeMarkerSet());
    _pInputMarkers = root->getTimeMarkers();
    _pOutputMarkers = std::make_unique<QVTimeMarkerSet>(*_pInputMarkers);
    _pRange = range ? *range : KWTimeRange();
    _pCurrentMarker = marker;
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
    _pOutputMarkers.reset();
    _pInputMarkers = nullptr;
    _pRoot = nullptr;
}

void QVMarkerInfoPanel::copyCurrentMarkerToPanel()
{
    _fields = Fields();
    if (!_pOutputMarkers)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it == _pOutputMarkers->end())
        return;
    // The marker as the working copy holds it (the caller's may be a copy
    // that only gives the time).
    _pCurrentMarker = *it;
    const CMTime fd = frameDuration();
    _fields.labelField = _pCurrentMarker.getLabel().toUTF8();
    _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), fd);
    _fields.durationField = KW_CMTimeDivideToFloat64(_pCurrentMarker.range.duration, fd);
    _fields.commentText = _pCurrentMarker.comment.toUTF8();
    _fields.colorSegmentedControl = toUIOrder(_pCurrentMarker.color);
    _fields.typeMenu = _pCurrentMarker.type;
}

CMTime QVMarkerInfoPanel::typedStart() const
{
    const CMTime fd = frameDuration();
    return _pRoot->globalToLocalTime(CMTimeMultiplyByFloat64(fd, std::floor(_fields.timeField + 0.5)));
}

bool QVMarkerInfoPanel::copyPanelToCurrentMarker()
{
    if (!_pOutputMarkers)
        return true;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it == _pOutputMarkers->end())
        return true;
    const CMTime fd = frameDuration();
    QVTimeMarker edited = _pCurrentMarker;
    const int oldKind = _pCurrentMarker.type;
    if (oldKind == kQVMarkerStandard)
        edited.label = KWString(_fields.labelField);
    edited.range.start = typedStart();
    // A start another marker of the copy holds would replace that marker
    // (or lose this one): the entry is refused and the panel keeps its field.
    if (auto taken = infoMarkerAt(*_pOutputMarkers, edited.range.start); taken != _pOutputMarkers->end() && *taken != _pCurrentMarker) {
        _refusedTime = true;
        _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), fd);
        beep();
        return false;
    }
    _refusedTime = false;
    edited.range.duration = CMTimeMultiplyByFloat64(fd, std::floor(_fields.durationField + 0.5));
    if (!_fields.commentText.empty())
        edited.comment = KWString(_fields.commentText);
    const int colour = toMarkerOrder(_fields.colorSegmentedControl);
    edited.color = colour < 0 ? 0 : colour;
    edited.type = _fields.typeMenu < 0 ? 0 : _fields.typeMenu;

    if (edited.type >= 3 && edited.type <= 8) {
        std::vector<QVTimeMarker> demote;
        for (const QVTimeMarker& m : *_pOutputMarkers)
            if (m != _pCurrentMarker && isMarkerTypeInTheSameClassAs(m.type, edited.type))
                demote.push_back(m);
        for (const QVTimeMarker& m : demote) {
            QVTimeMarker demoted = m;
            demoted.type = kQVMarkerStandard;
            if (m.type == kQVMarkerLoopEnd)
                demoted.range.start = KW_CMTimeSaferSubtract(m.range.start, fd);
            _pOutputMarkers->erase(m);
            // A demoted marker whose new start is taken keeps its old one.
            if (!_pOutputMarkers->insert(demoted).second) {
                demoted.range.start = m.range.start;
                _pOutputMarkers->insert(demoted);
            }
        }
    }
    _pOutputMarkers->erase(_pCurrentMarker);
    _pOutputMarkers->insert(edited);
    _pCurrentMarker = *infoMarkerAt(*_pOutputMarkers, edited.range.start);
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
    const double start = KW_CMTimeDivideToFloat64(_pRange.start, fd);
    const double end = KW_CMTimeDivideToFloat64(_pRange.getEnd(), fd);
    _enables.timeMin = projectLoopEnd ? start + 1 : start;
    _enables.timeMax = projectLoopEnd ? end : end - 1;
}

void QVMarkerInfoPanel::updateValidDuration(bool standardMarker)
{
    const CMTime fd = frameDuration();
    _enables.durationMin = 0;
    _enables.durationMax = KW_CMTimeDivideToFloat64(_pRange.getEnd(), fd) - 1;
    _enables.duration = standardMarker;
}

void QVMarkerInfoPanel::checkButtonEnables()
{
    if (!_pOutputMarkers)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    const bool found = it != _pOutputMarkers->end();
    _enables.deleteButton = !_pOutputMarkers->empty();
    _enables.label = found && it->type == kQVMarkerStandard;
    updateValidTimeRange(found && it->type == kQVMarkerLoopEnd);
    updateValidDuration(found && it->type == kQVMarkerStandard);
    _enables.previous = found && it != _pOutputMarkers->begin();
    _enables.next = found && std::next(it) != _pOutputMarkers->end();
}

bool QVMarkerInfoPanel::timeNotify()
{
    if (!_pOutputMarkers)
        return true;
    const CMTime t = typedStart();
    auto it = infoMarkerAt(*_pOutputMarkers, t);
    if (it != _pOutputMarkers->end() && *it != _pCurrentMarker) {
        _fields.timeField = KW_CMTimeDivideToFloat64(_pRoot->localToGlobalTime(_pCurrentMarker.range.start), frameDuration());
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
    if (!_pOutputMarkers || _pOutputMarkers->size() < 2)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it != _pOutputMarkers->end() && it != _pOutputMarkers->begin()) {
        const QVTimeMarker neighbour = *std::prev(it);
        if (copyPanelToCurrentMarker()) {
            // A commit may have demoted the neighbour: show it as it is now.
            auto now = infoMarkerAt(*_pOutputMarkers, neighbour.range.start);
            if (now == _pOutputMarkers->end())
                now = infoMarkerAt(*_pOutputMarkers, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _pCurrentMarker = now != _pOutputMarkers->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

void QVMarkerInfoPanel::nextNotify()
{
    if (!_pOutputMarkers || _pOutputMarkers->size() < 2)
        return;
    auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start);
    if (it != _pOutputMarkers->end() && std::next(it) != _pOutputMarkers->end()) {
        const QVTimeMarker neighbour = *std::next(it);
        if (copyPanelToCurrentMarker()) {
            auto now = infoMarkerAt(*_pOutputMarkers, neighbour.range.start);
            if (now == _pOutputMarkers->end())
                now = infoMarkerAt(*_pOutputMarkers, KW_CMTimeSaferSubtract(neighbour.range.start, frameDuration()));
            _pCurrentMarker = now != _pOutputMarkers->end() ? *now : neighbour;
            copyCurrentMarkerToPanel();
        }
    }
    checkButtonEnables();
}

bool QVMarkerInfoPanel::okNotify()
{
    if (!_pOutputMarkers)
        return true;
    if (!copyPanelToCurrentMarker())
        return false;
    bool same = _pOutputMarkers->size() == _pInputMarkers->size();
    if (same)
        for (auto a = _pOutputMarkers->begin(), b = _pInputMarkers->begin(); a != _pOutputMarkers->end(); ++a, ++b)
            if (*a != *b) {
                same = false;
                break;
            }
    if (!same) {
        if (_document)
            _document->addToUndo(new QVMarkersUndo(*_pRoot), QVLocalizedString("Undo Marker Edit"));
        *_pInputMarkers = *_pOutputMarkers;
        if (_document)
            _document->postNotification(0x400);
    }
    return true;
}

void QVMarkerInfoPanel::deleteNotify()
{
    if (!_pOutputMarkers)
        return;
    if (!_pOutputMarkers->empty())
        if (auto it = infoMarkerAt(*_pOutputMarkers, _pCurrentMarker.range.start); it != _pOutputMarkers->end())
            _pOutputMarkers->erase(it);
    if (_document)
        _document->addToUndo(new QVMarkersUndo(*_pRoot), QVLocalizedString("Undo Marker Delete"));
    *_pInputMarkers = *_pOutputMarkers;
    if (_document)
        _document->postNotification(0x400);
}

void QVMarkerInfoPanel::cancelNotify() {}
