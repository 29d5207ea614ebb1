#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <kernwell/KWMutex.h>

#include <memory>

class MIDIPacketList;
class QVChannelDouble;
class QVChannelEnum;
class QVMidiMainThreadObject;

/// Lets a MIDI keyboard or controller drive its parameter: the parameter
/// receives its own value plus Value × Scale, and Value records the latest
/// velocity or controller value (0 to 1) of the note or controller chosen in
/// Note Type and Note, or learnt from the first message (Note Type 2).
///
/// MIDI arrives on the MIDI thread through the process's one input
/// (BHMidiInput), which hands it only to behaviours in a scene, and never
/// while the application runs without interface: a render plays back the
/// stored Value. The latest message is kept under the behaviour's mutex and
/// written into the channels on the main thread (QVMidiMainThreadObject).
class BH_EXPORT QVMidiBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kNoteTypeID = 200;
    static constexpr std::uint32_t kNoteID = 201;
    static constexpr std::uint32_t kValueID = 202;
    static constexpr std::uint32_t kScaleID = 203;
    static constexpr int kLearn = 2;

    QVMidiBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVMidiBehavior(const QVMidiBehavior& source, std::uint32_t copyFlags);
    ~QVMidiBehavior() override;

    /// Note Type, Note, Scale and the cached state; not the recorded Value.
    QVMidiBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void didAddToNode(QVSceneNode* node) override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void willRemove() override;

    /// Listens when in a scene (and the application has an interface), else
    /// not.
    void startReadingMidi();
    void stopReadingMidi();
    /// The MIDI thread's step: takes the Note On, Note Off and Control Change
    /// messages of the list that match (or are learnt) and hands the latest
    /// to the main thread.
    void midiReadProc(const MIDIPacketList* list);
    /// The read procedure's form: `refCon` is the behaviour that hears the
    /// list (the input hands each listener its lists through it).
    static void midiReadProcStub(const MIDIPacketList* list, void* refCon, void* srcConnRefCon);
    /// The main thread's step: ends learning and records the value at the
    /// scene's current time.
    void updateValue();

    struct CachedState {
        double midiNumber = 0;
        int midiKind = kLearn;
        double midiValue = 0;
        bool midiPending = false;
    };
    CachedState getCachedState() const;

    QVChannelEnum* getNoteTypeChannel() const { return _noteType; }
    QVChannelDouble* getNoteChannel() const { return _note; }
    QVChannelDouble* getValueChannel() const { return _value; }
    QVChannelDouble* getScaleChannel() const { return _scale; }
    const std::shared_ptr<QVMidiMainThreadObject>& getMainThreadObject() const { return _mainThread; }

private:
    void bindChannels();
    /// The cached number and kind from Note and Note Type (at time zero).
    void refreshFromChannels();
    void updateListening();

    QVChannelEnum* _noteType = nullptr;
    QVChannelDouble* _note = nullptr;
    QVChannelDouble* _value = nullptr;
    QVChannelDouble* _scale = nullptr;
    std::shared_ptr<QVMidiMainThreadObject> _mainThread;
    mutable KWMutex _mutex;
    CachedState _state;
};
