/*
 * Walks a node's masks, effects, behaviours and child nodes as one sequence, with a state telling
 * which list the current position belongs to. Each raw step moves within that list or on to the
 * next one that is not empty. Filtering lies on top: after a step the virtual check is asked until
 * it accepts. The parent is held by plain pointer and consulted again during the walk, so it has
 * to outlive the iterator.
 */
#include <Talvex/UI/QVLayerChildIterator.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>

#include <algorithm>

namespace {

/// ASCII and Latin-1 letters to lower case (as the base library's
/// case-insensitive comparison folds them).
char16_t fold(char16_t c)
{
    // In Latin-1 a capital and its small letter lie 0x20 apart, so 0xC9 becomes 0xE9. 0xD7 is the
    // multiplication sign; folding it would give 0xF7, the division sign, and make the two match.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

} // namespace

bool QVLayerChildIterator::nameContains(const KWString& name, const KWString& search)
{
    const std::u16string& n = name.utf16();
    const std::u16string& s = search.utf16();
    // Needed for an empty name: std::search would then return begin, which equals end, and the
    // empty search would count as not found.
    if (s.empty())
        return true;
    auto it = std::search(n.begin(), n.end(), s.begin(), s.end(),
                          [](char16_t a, char16_t b) { return fold(a) == fold(b); });
    return it != n.end();
}

QVLayerChildIterator::QVLayerChildIterator() = default;

QVLayerChildIterator::QVLayerChildIterator(QVSceneNode* parent, bool showMasks, bool showBehaviors, bool showEffects,
                                           const KWString& searchText)
    : _parent(parent), _showMasks(showMasks), _showBehaviors(showBehaviors), _showEffects(showEffects),
      _searchText(searchText)
{
    if (!parent)
        return;
    enterGroupFrom(kMasks);
    skipRefused();
}

QVLayerChildIterator::QVLayerChildIterator(QVSceneNode* parent, bool showMasks, bool showBehaviors, bool showEffects,
                                           const KWString& searchText, NoSkip)
    : _parent(parent), _showMasks(showMasks), _showBehaviors(showBehaviors), _showEffects(showEffects),
      _searchText(searchText)
{
    if (parent)
        enterGroupFrom(kMasks);
}

QVLayerChildIterator::QVLayerChildIterator(QVScene* scene, bool showMasks, bool showBehaviors, bool showEffects,
                                           const KWString& searchText)
    : _showMasks(showMasks), _showBehaviors(showBehaviors), _showEffects(showEffects), _searchText(searchText)
{
    if (!scene)
        return;
    _nodePos = scene->begin_descendants();
    _nodeEnd = scene->end_descendants();
    // _parent stays null for a scene. That works because the walk starts in kChildNodes, from
    // where increment goes straight to kEnd without calling enterGroupFrom.
    _state = _nodePos == _nodeEnd ? kEnd : kChildNodes;
    skipRefused();
}

QVLayerChildIterator::~QVLayerChildIterator() = default;

// The order of the cases, not the enum's numbers, sets the order of the groups. With no masks and
// one effect, entering from kMasks falls through to kEffects; the step after that effect enters
// from kBehaviors. _parent must not be null.
void QVLayerChildIterator::enterGroupFrom(State state)
{
    // The first non-empty group from `state` on, in the list's order.
    switch (state) {
    case kMasks:
        if (_parent->hasMasks()) {
            _nodePos = _parent->masks_begin();
            _nodeEnd = _parent->masks_end();
            // An empty range moves on as well, so operator* does not read an end position.
            if (_nodePos != _nodeEnd) {
                _state = kMasks;
                return;
            }
        }
        [[fallthrough]];
    case kEffects:
        if (!_parent->getEffects().empty()) {
            _effectPos = _parent->getEffects().begin();
            _state = kEffects;
            return;
        }
        [[fallthrough]];
    case kBehaviors:
        if (!_parent->getBehaviors().empty()) {
            _behaviorPos = _parent->getBehaviors().begin();
            _state = kBehaviors;
            return;
        }
        [[fallthrough]];
    case kChildNodes:
        if (_parent->hasDescendants()) {
            _nodePos = _parent->begin_descendants();
            _nodeEnd = _parent->end_descendants();
            if (_nodePos != _nodeEnd) {
                _state = kChildNodes;
                return;
            }
        }
        [[fallthrough]];
    case kEnd:
        _state = kEnd;
    }
}

void QVLayerChildIterator::increment()
{
    switch (_state) {
    case kEnd:
        return;
    case kMasks:
        if (++_nodePos == _nodeEnd)
            enterGroupFrom(kEffects);
        return;
    case kEffects:
        if (++_effectPos == _parent->getEffects().end())
            enterGroupFrom(kBehaviors);
        return;
    case kBehaviors:
        if (++_behaviorPos == _parent->getBehaviors().end())
            enterGroupFrom(kChildNodes);
        return;
    case kChildNodes:
        if (++_nodePos == _nodeEnd)
            _state = kEnd;
        return;
    }
}

QVObjectManipulator* QVLayerChildIterator::operator*() const
{
    switch (_state) {
    case kMasks:
    case kChildNodes:
        return *_nodePos;
    case kEffects:
        return *_effectPos;
    case kBehaviors:
        return *_behaviorPos;
    case kEnd:
        break;
    }
    return nullptr;
}

bool QVLayerChildIterator::searchAccepts(const QVObjectManipulator* object) const
{
    return nameContains(object->getName(), _searchText);
}

bool QVLayerChildIterator::typeCheck()
{
    // Null at the end; the kEnd case returns before the object is used.
    QVObjectManipulator* object = **this;
    switch (_state) {
    case kEnd:
        return true;
    case kChildNodes: {
        if (dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVAudioLayer*>(object) ||
            dynamic_cast<QVAudioTrack*>(object) || dynamic_cast<QVAudioMasterTrack*>(object))
            return false;
        if (object->isHidden())
            return false;
        if (_searchText.empty() || searchAccepts(object))
            return true;
        // Constructing the nested iterator already skips to its first accepted child, and that
        // check searches below itself in turn. Searching "title" in A, which holds B, which holds
        // "Title 1", keeps B because of "Title 1" and A because of B.
        QVLayerChildIterator beneath(static_cast<QVSceneNode*>(object), _showMasks, _showBehaviors, _showEffects,
                                     _searchText);
        return !beneath.atEnd();
    }
    case kMasks:
        return _showMasks && (_searchText.empty() || searchAccepts(object));
    case kEffects:
        return _showEffects && !object->isHidden() && (_searchText.empty() || searchAccepts(object));
    case kBehaviors:
        return _showBehaviors && !object->isHidden() && (_searchText.empty() || searchAccepts(object));
    }
    return false;
}

void QVLayerChildIterator::skipRefused()
{
    // The loop stops because typeCheck accepts kEnd. An override has to keep that, since increment
    // does nothing at the end.
    while (!typeCheck())
        increment();
}

QVLayerChildIterator& QVLayerChildIterator::operator++()
{
    increment();
    skipRefused();
    return *this;
}

QVLayerChildIterator QVLayerChildIterator::operator++(int)
{
    ++*this;
    return *this;
}
