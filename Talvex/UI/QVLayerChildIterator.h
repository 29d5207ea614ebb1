#pragma once

#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <string>

class QVObjectManipulator;
class QVScene;
class QVSceneNode;

/// Walks the children of one scene node, or the top level of a scene, in
/// the layers list's order, leaving out what the list does not show.
///
/// Under a node the rows come as its masks, its effects, its behaviours and
/// then its child nodes. Footage and audio containers and audio tracks are
/// never listed (the media and audio lists show them), nor are hidden
/// layers, effects and behaviours; hidden masks are. With a search text, a
/// mask, effect or behaviour is listed when its name contains the text
/// (ignoring case), and a layer when its name does or anything beneath it
/// is listed, so that a group stays while anything under it matches.
///
/// The iterator is a copyable value; a copy walks on by itself.
class QV_EXPORT QVLayerChildIterator {
public:
    enum State : std::int32_t { kEnd = 0, kChildNodes = 1, kMasks = 2, kEffects = 3, kBehaviors = 4 };

    /// At the end: no parent, every filter off, no search text.
    QVLayerChildIterator();
    /// The children of a scene node.
    QVLayerChildIterator(QVSceneNode* parent, bool showMasks, bool showBehaviors, bool showEffects,
                         const KWString& searchText);
    /// The root nodes of a scene.
    QVLayerChildIterator(QVScene* scene, bool showMasks, bool showBehaviors, bool showEffects,
                         const KWString& searchText);
    virtual ~QVLayerChildIterator();
    QVLayerChildIterator(const QVLayerChildIterator&) = default;
    QVLayerChildIterator& operator=(const QVLayerChildIterator&) = default;

    /// The current child (a node, mask, effect or behaviour); null at the end.
    QVObjectManipulator* operator*() const;
    /// Steps to the next child the list shows.
    QVLayerChildIterator& operator++();
    /// Steps like the prefix form, and answers a copy taken after the step.
    QVLayerChildIterator operator++(int);
    bool atEnd() const { return _state == kEnd; }
    State state() const { return _state; }

    /// One raw step, without filtering.
    void increment();
    /// Whether the current child may be shown; the end always passes.
    virtual bool typeCheck();

    /// Whether `name` contains `search`, ignoring ASCII and Latin-1 letter
    /// case; an empty search is contained in every name.
    static bool nameContains(const KWString& name, const KWString& search);

protected:
    /// The children of a scene node, standing on the first one whatever
    /// typeCheck says (a subclass then calls skipRefused with its own check).
    struct NoSkip {};
    QVLayerChildIterator(QVSceneNode* parent, bool showMasks, bool showBehaviors, bool showEffects,
                         const KWString& searchText, NoSkip);
    /// Steps on until typeCheck accepts the position.
    void skipRefused();
    bool showsMasks() const { return _showMasks; }
    bool showsBehaviors() const { return _showBehaviors; }
    bool showsEffects() const { return _showEffects; }
    const KWString& searchText() const { return _searchText; }

private:
    void enterGroupFrom(State state);
    bool searchAccepts(const QVObjectManipulator* object) const;

    QVSceneNode* _parent = nullptr;
    QVSceneNodeList::iterator _nodePos{};
    QVSceneNodeList::iterator _nodeEnd{};
    QVEffectList::iterator _effectPos{};
    QVBehaviorList::iterator _behaviorPos{};
    State _state = kEnd;
    bool _showMasks = false;
    bool _showBehaviors = false;
    bool _showEffects = false;
    KWString _searchText;
};
