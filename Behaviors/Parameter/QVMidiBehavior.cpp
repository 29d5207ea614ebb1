/*
 * Caches the latest matching MIDI message on one thread and writes it into channels on another,
 * where evaluation picks it up. midiReadProc fills _state under _mutex and posts; updateValue then
 * moves the state into Value and, when learning, into Note and Note Type; solveNode adds Value
 * times Scale to the incoming value. The MIDI step reads no channel, which is why the chosen
 * number and kind are mirrored in _state and must be refreshed whenever the channels are loaded.
 */
#include "QVMidiBehavior.h"

#include "BHMidiInput.h"
#include "BHParameterSupport.h"
#include "QVMidiMainThreadObject.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <sonavel/SVMidi.h>

#include <cmath>
#include <mutex>
#include <typeinfo>

QVMidiBehavior::QVMidiBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID), _mainThread(std::make_shared<QVMidiMainThreadObject>())
{
    QVChannelFolder* root = getRootChannel();
    _noteType = new QVChannelEnum(kLearn, QVLocalizedString("Midi Behavior Note Type Enum"),
                                  QVLocalizedString("Midi Behavior Note Type"), root, kNoteTypeID, 0);
    _noteType->setKeyframable(false, false);
    _note = new QVChannelDouble(0.0, QVLocalizedString("Midi Behavior Note"), root, kNoteID, 0);
    _note->setKeyframable(false, false);
    _value = new QVChannelDouble(0.0, QVLocalizedString("Midi Behavior Value"), root, kValueID, 0);
    _scale = new QVChannelDouble(1.0, QVLocalizedString("Midi Behavior Scale"), root, kScaleID, 0);
    for (auto [channel, lo, hi] : {std::tuple<QVChannelDouble*, double, double>{_note, -1, 255}, {_value, 0, 1}}) {
        channel->setSliderMin(lo);
        channel->setSliderMax(hi);
        channel->setMin(lo);
        channel->setMax(hi);
    }
    // Needs the channels made above. With their defaults the cache starts at kLearn, so a new
    // behaviour adopts the first usable message.
    refreshFromChannels();
    _mainThread->setOwner(this);
}

// The copy gets its own main-thread object, so callbacks already queued for the source still reach
// the source. It is not registered for input here; that waits until it joins a node or scene.
QVMidiBehavior::QVMidiBehavior(const QVMidiBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags), _mainThread(std::make_shared<QVMidiMainThreadObject>())
{
    bindChannels();
    _state = source.getCachedState();
    _mainThread->setOwner(this);
}

QVMidiBehavior::~QVMidiBehavior()
{
    // No dispatch reaches this behaviour once it is out of the input, and a
    // queued main-thread callback then finds no owner.
    stopReadingMidi();
    _mainThread->setOwner(nullptr);
}

// Finds the channels by ID in this object's own root folder. A missing ID or a channel of another
// type leaves a null pointer.
void QVMidiBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _noteType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kNoteTypeID));
    _note = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kNoteID));
    _value = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kValueID));
    _scale = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kScaleID));
}

QVMidiBehavior& QVMidiBehavior::operator=(const QVBehavior& other)
{
    // The base assigns the whole root folder; the recorded Value stays.
    const std::unique_ptr<QVChannelBase> recorded(_value->clone());
    QVSingleChannelBehavior::operator=(other);
    _value->assign(recorded.get());
    const auto& source = dynamic_cast<const QVMidiBehavior&>(other);
    _noteType->assign(source._noteType);
    _note->assign(source._note);
    _scale->assign(source._scale);
    // The source's state is copied out before this object's mutex is taken, so the two locks are
    // never held together. Otherwise two behaviours assigned to each other on two threads could
    // deadlock.
    const CachedState state = source.getCachedState();
    std::lock_guard<KWMutex> lock(_mutex);
    _state = state;
    return *this;
}

QVMidiBehavior::CachedState QVMidiBehavior::getCachedState() const
{
    std::lock_guard<KWMutex> lock(_mutex);
    return _state;
}

void QVMidiBehavior::refreshFromChannels()
{
    std::lock_guard<KWMutex> lock(_mutex);
    _state.midiNumber = _note->getValueAsDouble(kCMTimeZero);
    _state.midiKind = _noteType->getValueAsInt(kCMTimeZero);
    // Drops a message still waiting to be written, since it was matched against the previous
    // number and kind.
    _state.midiPending = false;
}

// --- Listening ----------------------------------------------------------------------------

void QVMidiBehavior::updateListening()
{
    // A null theApp counts as interactive; only an application with noUI set rules out listening.
    const bool interactive = !(theApp && theApp->noUI);
    QVSceneNode* node = getOwner();
    if (interactive && node && node->getScene())
        startReadingMidi();
    else
        stopReadingMidi();
}

void QVMidiBehavior::startReadingMidi()
{
    // Repeated here because this method is public and can be called without going through
    // updateListening.
    if (theApp && theApp->noUI)
        return;
    BHMidiInput::shared().add(this);
}

// Several paths lead here, some of them for a behaviour that was never added or is already out, so
// remove has to accept that.
void QVMidiBehavior::stopReadingMidi() { BHMidiInput::shared().remove(this); }

void QVMidiBehavior::didAddToNode(QVSceneNode* node)
{
    QVSingleChannelBehavior::didAddToNode(node);
    // Both this hook and didAddSceneNodeToScene check again, because the node may already be in a
    // scene or may enter one later.
    updateListening();
}

void QVMidiBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVSingleChannelBehavior::didAddSceneNodeToScene(scene);
    updateListening();
}

void QVMidiBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    stopReadingMidi();
    QVSingleChannelBehavior::willRemoveSceneNodeFromScene(scene);
}

void QVMidiBehavior::willRemove()
{
    stopReadingMidi();
    QVSingleChannelBehavior::willRemove();
}

// --- MIDI ---------------------------------------------------------------------------------------

void QVMidiBehavior::midiReadProcStub(const MIDIPacketList* list, void* refCon, void*)
{
    // refCon must have been made from a QVMidiBehavior pointer, not from a base pointer, because
    // the cast from void* adjusts nothing.
    if (refCon)
        static_cast<QVMidiBehavior*>(refCon)->midiReadProc(list);
}

void QVMidiBehavior::midiReadProc(const MIDIPacketList* list)
{
    if (!list)
        return;
    bool pending;
    {
        // The lock covers the whole list, so updateValue sees the state either before or after it,
        // and is released before post.
        std::lock_guard<KWMutex> lock(_mutex);
        for (const MIDIPacketList::Packet& packet : list->packets()) {
            const std::size_t size = packet.data.size();
            for (std::size_t i = 0; i < size; ++i) {
                const std::uint8_t status = packet.data[i];
                // Only bytes with the high bit set start a message. The loop advances one byte at
                // a time, so this test also passes over the data bytes of a message just handled.
                if (!(status & 0x80))
                    continue;
                // Masking off the low four bits treats all sixteen MIDI channels alike.
                const std::uint8_t kindBits = status & 0xF0;
                if (kindBits != 0x80 && kindBits != 0x90 && kindBits != 0xB0)
                    continue;
                // The data bytes the message needs must lie in the packet: the
                // number, and but for Note Off the value.
                const std::size_t needs = kindBits == 0x80 ? 1 : 2;
                // In a three-byte packet, a Note On at index 0 passes, as 0 + 2 < 3; cut to two
                // bytes it is skipped, while a Note Off still fits.
                if (i + needs >= size)
                    continue;
                const int kind = kindBits == 0xB0 ? 1 : 0;
                const double number = packet.data[i + 1];
                // Learning ends with the first usable message, so later ones, even in the same
                // list, must match its number and kind.
                if (_state.midiKind == kLearn) {
                    _state.midiNumber = number;
                    _state.midiKind = kind;
                } else if (number != _state.midiNumber || kind != _state.midiKind) {
                    continue;
                }
                // Controller value 64 gives 64 / 127, about 0.504, and 127 gives 1. A Note On with
                // velocity 0 gives 0, just like a Note Off.
                _state.midiValue = kindBits == 0x80 ? 0.0 : packet.data[i + 2] / 127.0;
                _state.midiPending = true;
            }
        }
        pending = _state.midiPending;
    }
    if (pending)
        _mainThread->post();
}

// Several messages may arrive before this runs; only the last value is recorded. A further
// callback then finds nothing pending.
void QVMidiBehavior::updateValue()
{
    QVScene* scene = getOwnerScene();
    std::lock_guard<KWMutex> lock(_mutex);
    const int type = _noteType->getValueAsInt(kCMTimeZero);
    if (_state.midiPending) {
        // The learnt number and kind go into the channels, so the next evaluation no longer finds
        // kLearn there and does not restart learning.
        if (type == kLearn) {
            _note->setValue(kCMTimeZero, _state.midiNumber);
            _noteType->setValue(kCMTimeZero, _state.midiKind);
        }
        _value->setValue(scene ? scene->getCurrentTime() : kCMTimeZero, _state.midiValue);
        _state.midiPending = false;
    } else if (type == kLearn) {
        _state.midiKind = kLearn;
    }
}

double QVMidiBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return value;
    // Setting Note Type back to learn changes only the channel; this carries the choice over to
    // the cache that the MIDI thread tests.
    if (_noteType->getValueAsInt(kCMTimeZero) == kLearn) {
        std::lock_guard<KWMutex> lock(_mutex);
        _state.midiKind = kLearn;
    }
    // With an incoming 10, Value 0.5 and Scale 200 the result is 110.
    return value + _value->getValueAsDouble(g) * _scale->getValueAsDouble(g);
}

void QVMidiBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel)
{
    if (!info)
        return;
    const double sliderSpan = bhparam::isBounded(*info) ? info->getSliderMax() - info->getSliderMin() : 1000;
    // Scale may reach 100 times the target's range either way: a channel from 0 to 1 allows -100
    // to 100. If either end is unbounded, the limit stays at 100 times kFloatMax.
    double width = 100 * bhparam::kFloatMax;
    if (channel) {
        const double lo = channel->getMin();
        const double hi = channel->getMax();
        if (lo != -bhparam::kFloatMax && hi != bhparam::kFloatMax && std::isfinite(lo) && std::isfinite(hi))
            width = (hi - lo) * 100;
    }
    _note->setSliderMin(-1);
    _note->setSliderMax(255);
    _note->setMin(-1);
    _note->setMax(255);
    _scale->setSliderMin(0);
    _scale->setSliderMax(sliderSpan);
    _scale->setMin(-width);
    _scale->setMax(width);
    _value->setSliderMin(0);
    _value->setSliderMax(1);
    _value->setMin(0);
    _value->setMax(1);
}

bool QVMidiBehavior::parseEnd(KWSerializerReadStream& stream)
{
    const bool ok = QVSingleChannelBehavior::parseEnd(stream);
    // Follows the base call so the cache takes the values the channels hold after loading, even
    // when the base reports failure.
    refreshFromChannels();
    return ok;
}
