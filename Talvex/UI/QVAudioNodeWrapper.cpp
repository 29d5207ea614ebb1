/*
 * Turns one row of the audio list into reads and edits of the scene node behind it. Reads resolve
 * the node from the scene and identifier at the time of the call, and tracksOf then narrows it to
 * the one kind that matches the row's class. Setters pass through audioEdit, which wraps recording
 * and changing in one capture on the scene and then posts to the document; afterwards
 * didChangeValueForKey tells the observers. beginChange and endChange put an outer capture around
 * several setter calls. The output-bus choices are the exception to reading live: they are kept
 * after the first request.
 */
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <algorithm>
#include <utility>

// The scene is held as a plain pointer and is used again in the destructor if a change is still
// open, so it has to outlive the row. The class is settled once here and does not follow later
// changes to the node.
QVAudioNodeWrapper::QVAudioNodeWrapper(QVScene* scene, std::uint64_t nodeID) : _scene(scene), _nodeID(nodeID)
{
    // The class is worked out in the body because node() reads _scene and _nodeID, which must be
    // set first.
    if (!scene)
        _classID = kPlaceholder;
    else
        _classID = dynamic_cast<QVAudioMasterTrack*>(node()) ? kMasterTrack : kAudioTrack;
}

QVAudioNodeWrapper::~QVAudioNodeWrapper()
{
    // A drag cut short leaves no undo group open.
    endChange();
}

QVSceneNode* QVAudioNodeWrapper::node() const
{
    // Scene identifiers are 32 bits wide here. Without the range test the cast below would wrap:
    // 0x100000005 would become 5 and address some other node.
    if (!_scene || _nodeID > 0xFFFFFFFFu)
        return nullptr;
    return _scene->getNode(static_cast<std::uint32_t>(_nodeID));
}

QVAudioTrack* QVAudioNodeWrapper::track() const { return dynamic_cast<QVAudioTrack*>(node()); }

QVAudioMasterTrack* QVAudioNodeWrapper::masterTrack() const { return dynamic_cast<QVAudioMasterTrack*>(node()); }

CMTime QVAudioNodeWrapper::time() const { return _scene ? _scene->getCurrentTime() : kCMTimeInvalid; }

namespace {

/// The track of the row's own kind: the audio track of class 0, the master
/// of class 1; none otherwise.
struct Tracks {
    QVAudioTrack* track = nullptr;
    QVAudioMasterTrack* master = nullptr;
};

// Resolves the node once, so that a caller works on one pointer instead of looking it up for each
// use. At most one of the two pointers is set. Both stay null for the placeholder, for a missing
// node, and for a node whose kind no longer matches the class fixed at construction.
Tracks tracksOf(const QVAudioNodeWrapper& row)
{
    Tracks t;
    if (row.classID() == QVAudioNodeWrapper::kAudioTrack)
        t.track = row.track();
    else if (row.classID() == QVAudioNodeWrapper::kMasterTrack)
        t.master = row.masterTrack();
    return t;
}

} // namespace


bool QVAudioNodeWrapper::enabled() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return t.track->isEnabled(true, true);
    if (t.master)
        return t.master->isEnabled(true, true);
    return false;
}

namespace {

/// One undo step for an edit of the row's track: what the edit changes
/// kept as it stands (record), the change, the notification.
template <class Record, class Change>
void audioEdit(QVScene* scene, QVSceneNode* node, const char* undoKey, std::uint32_t notification, Record record,
               Change change)
{
    // This test comes before record and change run, so a setter may build its lambdas around a
    // null node; they are then dropped uncalled.
    if (!scene || !node)
        return;
    const KWString name = QVLocalizedString(undoKey);
    // The order matters: the capture has to be open before record stores the old state, and record
    // has to come before change, or undo would keep the new value. The document hears of the edit
    // only after the capture is closed.
    scene->startCaptureModifiedChannels(name);
    record(name);
    change();
    scene->endCaptureModifiedChannels();
    if (QVDocument* document = scene->getDocument())
        document->postNotification(notification);
}

/// The record of an edit of the node's states and name: its root channel.
auto recordAudioNodeRoot(QVSceneNode* node)
{
    // The node is tested inside the lambda because the setters build this recorder before they
    // know whether there is a node.
    return [node](const KWString& name) {
        if (QVChannelObjectRootBase* root = node ? node->getRootChannel() : nullptr)
            root->addToUndo(root, name);
    };
}

/// The record of an edit of one of the track's channels: the row's
/// beginChannelChange with that channel.
auto recordChannelOf(const QVAudioNodeWrapper& row, const QVChannelBase* channel)
{
    // Holds the row by reference, so the recorder must be used while the row is alive; the setters
    // use it up within the same audioEdit call. The undo name is ignored because
    // beginChannelChange records under an empty one.
    return [&row, channel](const KWString&) { row.beginChannelChange(channel); };
}

/// The track's output-bus channel (none when the track has lost it).
const QVChannelBase* outputBusChannel(const QVAudioTrack& track)
{
    // A null result is acceptable to recordChannelOf: beginChannelChange then records nothing and
    // the edit still goes on.
    const QVChannelObjectRootBase* root = track.getRootChannel();
    return root ? root->getDescendant(QVAudioTrack::kOutputBusID) : nullptr;
}

} // namespace

void QVAudioNodeWrapper::beginChannelChange(const QVChannelBase* channel) const
{
    // Folders and other channels without a value of their own are not
    // recorded: the edits of the rows change value channels only.
    const auto* value = dynamic_cast<const QVChannel*>(channel);
    if (!value)
        return;
    if (QVChannelObjectRootBase* root = value->getChannelRoot())
        root->addToUndo(value, KWString());
}

void QVAudioNodeWrapper::setEnabled(bool on)
{
    const Tracks t = tracksOf(*this);
    // The cast gives both arms of the conditional a common type. With neither track set, n is null
    // and audioEdit returns without calling the lambda that dereferences it.
    QVSceneNode* n = t.track ? static_cast<QVSceneNode*>(t.track) : t.master;
    audioEdit(_scene, n, "Undo Enable State Change", 0x8000, recordAudioNodeRoot(n), [&] {
        if (on)
            n->enable(false);
        else
            n->disable(false);
    });
    // Runs whether or not an edit took place, so observers are told the key even when there was no
    // track to change.
    didChangeValueForKey("enabled");
}

bool QVAudioNodeWrapper::setName(const std::string& name)
{
    // Goes through node() and not tracksOf, as name() does, so a row of class 0 whose node is not
    // an audio track can still be read and renamed.
    QVSceneNode* n = _classID == kPlaceholder ? nullptr : node();
    if (!n || !QVLayerNodeWrapper::isAcceptableName(KWString(name)))
        return false;
    audioEdit(_scene, n, "Undo Name Change", 0x8, recordAudioNodeRoot(n), [&] { n->setName(KWString(name), false); });
    didChangeValueForKey("name");
    return true;
}

void QVAudioNodeWrapper::setGain(double gain)
{
    const Tracks t = tracksOf(*this);
    // Taken once before the edit, so the value is written at the time the setter was called with.
    // getLevelChannel is reached only inside the branches, where the track is known to exist.
    const CMTime now = time();
    if (t.track)
        audioEdit(_scene, t.track, "Undo Gain Change", 0xC, recordChannelOf(*this, &t.track->getLevelChannel()),
                  [&] { t.track->setVolume(gain, now); });
    else if (t.master)
        audioEdit(_scene, t.master, "Undo Gain Change", 0xC, recordChannelOf(*this, &t.master->getLevelChannel()),
                  [&] { t.master->setVolume(gain, now); });
    didChangeValueForKey("gain");
}

void QVAudioNodeWrapper::setBalance(double balance)
{
    const Tracks t = tracksOf(*this);
    const CMTime now = time();
    if (t.track)
        audioEdit(_scene, t.track, "Undo Balance Change", 0xC, recordChannelOf(*this, &t.track->getPanChannel()),
                  [&] { t.track->setPan(balance, now); });
    else if (t.master)
        audioEdit(_scene, t.master, "Undo Balance Change", 0xC, recordChannelOf(*this, &t.master->getPanChannel()),
                  [&] { t.master->setPan(balance, now); });
    didChangeValueForKey("balance");
}

void QVAudioNodeWrapper::setMute(bool on)
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        audioEdit(_scene, t.track, "Undo Mute State Change", 0xC, recordChannelOf(*this, &t.track->getMuteChannel()),
                  [&] { t.track->setMute(on); });
    else if (t.master)
        audioEdit(_scene, t.master, "Undo Mute State Change", 0xC, recordChannelOf(*this, &t.master->getMuteChannel()),
                  [&] { t.master->setMute(on); });
    didChangeValueForKey("mute");
}

void QVAudioNodeWrapper::setSolo(bool on)
{
    const Tracks t = tracksOf(*this);
    // A master row has no solo branch: nothing is recorded or posted, but the observers still hear
    // the key.
    if (t.track)
        audioEdit(_scene, t.track, "Undo Solo State Change", 0xC, recordChannelOf(*this, &t.track->getSoloChannel()),
                  [&] { t.track->setSolo(on); });
    didChangeValueForKey("solo");
}

// The argument has the inverted sense of the model: true calls unlink. It matches linked(), which
// negates isLinked, so a value read from one can be handed to the other unchanged.
void QVAudioNodeWrapper::setLinked(bool unlinked)
{
    const Tracks t = tracksOf(*this);
    QVSceneNode* n = t.track ? static_cast<QVSceneNode*>(t.track) : t.master;
    audioEdit(_scene, n, "Undo Link State Change", 0x40000, recordAudioNodeRoot(n), [&] {
        if (unlinked)
            n->unlink();
        else
            n->link();
    });
    didChangeValueForKey("linked");
}

void QVAudioNodeWrapper::setLocked(bool on)
{
    const Tracks t = tracksOf(*this);
    QVSceneNode* n = t.track ? static_cast<QVSceneNode*>(t.track) : t.master;
    audioEdit(_scene, n, "Undo Lock State Change", 0x80, recordAudioNodeRoot(n), [&] {
        if (on)
            n->lock();
        else
            n->unlock();
    });
    didChangeValueForKey("locked");
}

// The number means a bus for an audio track and an output layout for the master. It is narrowed to
// 32 bits on the way to the model, so callers should pass an index taken from outputBuses().
void QVAudioNodeWrapper::setOutputBus(std::int64_t bus)
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        audioEdit(_scene, t.track, "Undo Output Bus Change", 0xC, recordChannelOf(*this, outputBusChannel(*t.track)),
                  [&] { t.track->setOutputBus(static_cast<std::int32_t>(bus)); });
    else if (t.master)
        audioEdit(_scene, t.master, "Undo Output Bus Change", 0xC, recordChannelOf(*this, &t.master->getOutputLayoutChannel()),
                  [&] { t.master->setOutputLayout(static_cast<std::int32_t>(bus)); });
    didChangeValueForKey("outputBus");
}

std::pair<double, double> QVAudioNodeWrapper::gainLimits() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return {t.track->getLevelChannel().getMin(), t.track->getLevelChannel().getMax()};
    if (t.master)
        return {t.master->getLevelChannel().getMin(), t.master->getLevelChannel().getMax()};
    return {0.0, 2.0};
}

std::pair<double, double> QVAudioNodeWrapper::balanceLimits() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return {t.track->getPanChannel().getMin(), t.track->getPanChannel().getMax()};
    if (t.master)
        return {t.master->getPanChannel().getMin(), t.master->getPanChannel().getMax()};
    return {-100.0, 100.0};
}

bool QVAudioNodeWrapper::beginChange(const char* undoKey)
{
    // _changeScene doubles as the open flag. A second call while a change is open answers true but
    // opens nothing and ignores its key: after "Undo Gain Change", a call with "Undo Balance
    // Change" keeps the first name, and a single endChange closes the step.
    if (_changeScene)
        return true;
    const Tracks t = tracksOf(*this);
    if (!_scene || (!t.track && !t.master))
        return false;
    _changeScene = _scene;
    _changeScene->startCaptureModifiedChannels(QVLocalizedString(undoKey));
    return true;
}

void QVAudioNodeWrapper::endChange()
{
    // The pointer is cleared before the capture is closed, so a repeated call, such as the
    // destructor's after an explicit endChange, finds null and does not close a capture twice.
    if (QVScene* scene = std::exchange(_changeScene, nullptr))
        scene->endCaptureModifiedChannels();
}

std::string QVAudioNodeWrapper::name() const
{
    if (_classID == kPlaceholder)
        return {};
    QVSceneNode* n = node();
    return n ? n->getName().toUTF8() : std::string();
}

double QVAudioNodeWrapper::gain() const
{
    const Tracks t = tracksOf(*this);
    double value = 0;
    // The getter's result says whether it delivered a value; if it did not, the answer falls
    // through to 0.
    if (t.track && t.track->getVolume(&value, time()))
        return value;
    if (t.master && t.master->getVolume(&value, time()))
        return value;
    return 0;
}

double QVAudioNodeWrapper::balance() const
{
    const Tracks t = tracksOf(*this);
    double value = 0;
    if (t.track && t.track->getPan(&value, time()))
        return value;
    if (t.master && t.master->getPan(&value, time()))
        return value;
    return 0;
}

bool QVAudioNodeWrapper::mute() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return t.track->getMute();
    if (t.master)
        return t.master->getMute();
    return false;
}

bool QVAudioNodeWrapper::solo() const
{
    const Tracks t = tracksOf(*this);
    return t.track ? t.track->getSolo() : false;
}

bool QVAudioNodeWrapper::linked() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return !t.track->isLinked();
    if (t.master)
        return !t.master->isLinked();
    return false;
}

bool QVAudioNodeWrapper::locked() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return t.track->isLocked(true);
    if (t.master)
        return t.master->isLocked(true);
    return false;
}

std::optional<std::int64_t> QVAudioNodeWrapper::outputBus() const
{
    const Tracks t = tracksOf(*this);
    if (t.track)
        return t.track->getOutputBus();
    if (t.master)
        return t.master->getOutputLayout();
    return std::nullopt;
}

// The returned reference points into the kept list, so setOutputBuses invalidates it, along with
// pointers from objectInOutputBusesAtIndex.
const std::vector<QVAudioNodeWrapper::OutputBus>& QVAudioNodeWrapper::outputBuses() const
{
    // Tests whether a list was kept, not whether it has entries, so an empty result also counts as
    // built and is not looked up again.
    if (_outputBuses)
        return *_outputBuses;
    std::vector<OutputBus> buses;
    const QVChannelEnum* items = nullptr;
    // The placeholder takes the else branch too, but without a scene masterTrack() is null and the
    // list stays empty.
    if (_classID == kAudioTrack) {
        if (QVAudioTrack* t = track())
            if (QVChannelObjectRootBase* root = t->getRootChannel())
                items = dynamic_cast<const QVChannelEnum*>(root->getDescendant(QVAudioTrack::kOutputBusID));
    } else if (QVAudioMasterTrack* master = masterTrack()) {
        items = &master->getOutputLayoutChannel();
    }
    if (items) {
        const std::vector<KWString> strings = items->getStringList();
        // Each choice's value is its position, the same numbering outputBus() reports: the third
        // string gets value 2.
        for (std::size_t i = 0; i < strings.size(); ++i)
            buses.push_back({strings[i].toUTF8(), static_cast<std::uint64_t>(i)});
    }
    _outputBuses = std::move(buses);
    return *_outputBuses;
}

const QVAudioNodeWrapper::OutputBus* QVAudioNodeWrapper::objectInOutputBusesAtIndex(std::size_t index) const
{
    const std::vector<OutputBus>& buses = outputBuses();
    return index < buses.size() ? &buses[index] : nullptr;
}

std::vector<QVAudioNodeWrapper::OutputBus>
QVAudioNodeWrapper::outputBusesAtIndexes(const std::set<std::size_t>& indexes) const
{
    // The set yields ascending indexes without duplicates, so the result follows list order. With
    // three choices, {0, 2, 9} gives the first and the third.
    const std::vector<OutputBus>& buses = outputBuses();
    std::vector<OutputBus> out;
    for (std::size_t i : indexes)
        if (i < buses.size())
            out.push_back(buses[i]);
    return out;
}

const std::vector<std::string>& QVAudioNodeWrapper::propertyKeys()
{
    // didChangeValueForKey walks this list, so its order is also the order in which dependent
    // properties are announced.
    static const std::vector<std::string> keys = {"enabled", "name",   "gain",      "balance",    "mute",
                                                  "solo",    "linked", "locked",    "outputBus", "outputBuses"};
    return keys;
}

std::set<std::string> QVAudioNodeWrapper::keyPathsForValuesAffectingValueForKey(const std::string& key)
{
    // Gain and balance are read at the scene's current time, which is why they depend on "time" as
    // well as on "seed".
    if (key == "gain" || key == "balance")
        return {"seed", "time"};
    if (key == "enabled" || key == "name" || key == "mute" || key == "solo" || key == "linked" || key == "locked" ||
        key == "outputBus")
        return {"seed"};
    return {};
}

int QVAudioNodeWrapper::addObserver(Observer observer)
{
    // Tokens count up from 1 and are not handed out again after removal, so an old token does not
    // hit a newer observer.
    const int token = _nextToken++;
    _observers.emplace(token, std::move(observer));
    return token;
}

void QVAudioNodeWrapper::removeObserver(int token) { _observers.erase(token); }

void QVAudioNodeWrapper::didChangeValueForKey(const std::string& key)
{
    // The counter moves before anyone is told, so an observer that reads seed() sees the new
    // number.
    if (key == "seed")
        ++_seed;
    // The key itself goes first, then the properties that list it as a dependency. "time" gives
    // "time", "gain", "balance"; "mute" gives only itself, since no property depends on it.
    std::vector<std::string> changed{key};
    for (const std::string& property : propertyKeys())
        if (keyPathsForValuesAffectingValueForKey(property).count(key))
            changed.push_back(property);
    // An observer may remove itself (or others) while it is told.
    std::vector<int> tokens;
    // Copies the tokens because a change to the map during the calls could upset a loop over it.
    // Observers added meanwhile are not told of this change.
    for (const auto& [token, observer] : _observers)
        tokens.push_back(token);
    for (const std::string& k : changed)
        for (int token : tokens) {
            // Looked up afresh for each call, so an observer removed earlier in the round is
            // skipped for the remaining keys.
            auto found = _observers.find(token);
            if (found != _observers.end())
                found->second(k);
        }
}
