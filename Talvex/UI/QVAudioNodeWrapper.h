#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QVAudioMasterTrack;
class QVAudioTrack;
class QVChannelBase;
class QVScene;
class QVSceneNode;

/// A row of the audio list: one audio track (class 0), the master track
/// (class 1), or nothing (class 2, the drop placeholder, made without a
/// scene). The row holds the scene and the node's identifier only; every
/// property asks the audio model for its value now, so a deleted track
/// answers NO, 0, "" or none until the list rebuilds.
///
/// The item views observe their row: a change of "seed" refreshes every
/// property, one of "time" the level and the balance (the properties that
/// depend on them, keyPathsForValuesAffectingValueForKey).
class QV_EXPORT QVAudioNodeWrapper {
public:
    enum ClassID : std::uint64_t { kAudioTrack = 0, kMasterTrack = 1, kPlaceholder = 2 };

    /// One choice of the output-bus pop-up.
    struct OutputBus {
        std::string title;
        std::uint64_t value = 0;
        bool operator==(const OutputBus& o) const { return title == o.title && value == o.value; }
    };
    /// Told the key of each property that may have changed.
    using Observer = std::function<void(const std::string& key)>;

    /// With a scene the class is 1 when the node is a master track, else 0
    /// (also when there is no such node); without a scene 2.
    QVAudioNodeWrapper(QVScene* scene, std::uint64_t nodeID);
    ~QVAudioNodeWrapper();
    QVAudioNodeWrapper(const QVAudioNodeWrapper&) = delete;
    QVAudioNodeWrapper& operator=(const QVAudioNodeWrapper&) = delete;

    std::uint64_t classID() const { return _classID; }
    std::uint64_t nodeID() const { return _nodeID; }
    std::uint64_t seed() const { return _seed; }

    // --- The model (null without a scene or node) ---------------------------------

    QVSceneNode* node() const;
    QVAudioTrack* track() const;
    QVAudioMasterTrack* masterTrack() const;
    /// The scene's current time; the invalid time without a scene.
    CMTime time() const;

    // --- Properties -------------------------------------------------------------------

    bool enabled() const;
    std::string name() const;
    /// The level at the current time (an amplitude factor, 0 … 2).
    double gain() const;
    /// The pan at the current time.
    double balance() const;
    bool mute() const;
    /// Audio tracks only: NO for the master and the placeholder.
    bool solo() const;
    /// YES when the track is not linked (the link button's "on" image shows
    /// an unlinked track).
    bool linked() const;
    bool locked() const;
    /// The index of the track's output bus, or of the master's output
    /// layout; none for the placeholder or a missing node.
    std::optional<std::int64_t> outputBus() const;
    /// The pop-up's choices: the track's output-bus items, or the master's
    /// output-layout items (for the placeholder too); built on the first
    /// request and kept (a missing node keeps an empty list).
    const std::vector<OutputBus>& outputBuses() const;
    std::size_t countOfOutputBuses() const { return outputBuses().size(); }
    const OutputBus* objectInOutputBusesAtIndex(std::size_t index) const;
    /// The choices at indexes (those past the end left out).
    std::vector<OutputBus> outputBusesAtIndexes(const std::set<std::size_t>& indexes) const;
    /// Replaces the kept choices (the track's own are not changed).
    void setOutputBuses(std::vector<OutputBus> buses) { _outputBuses = std::move(buses); }

    /// Records the channel's current state for undo under no name of its
    /// own (the step the edit opens names it): the step of every setter of
    /// a channel value (level, balance, mute, solo, output bus). Nothing for
    /// null or a channel without a value (a folder).
    void beginChannelChange(const QVChannelBase* channel) const;

    // --- Setters: each changes the model as one undo step, posts the
    // document's notification and tells the observers; nothing (no undo,
    // no notification) for the placeholder or a node that is gone.
    void setEnabled(bool on);
    /// An empty or all-space name is refused (false).
    bool setName(const std::string& name);
    void setGain(double gain);
    void setBalance(double balance);
    void setMute(bool on);
    /// Audio tracks only.
    void setSolo(bool on);
    /// YES unlinks the track (the property reads "not linked").
    void setLinked(bool unlinked);
    void setLocked(bool on);
    void setOutputBus(std::int64_t bus);

    /// The range the level and the balance take (the level and pan
    /// channels' limits; 0 … 2 and −100 … 100 without a track).
    std::pair<double, double> gainLimits() const;
    std::pair<double, double> balanceLimits() const;

    // --- A drag of one control: every setter call between beginChange and
    // endChange makes one undo step, named by undoKey ("Undo Gain Change"…).
    /// False (nothing opened) for the placeholder or a node that is gone.
    bool beginChange(const char* undoKey);
    /// Closes the step beginChange opened; nothing when none is open.
    void endChange();
    bool isChanging() const { return _changeScene != nullptr; }

    /// The keys whose values depend on `key`'s ("seed": every property but
    /// "seed"; "time": "gain" and "balance"), or the properties `key`
    /// depends on when asked the other way (dependenciesOfKey).
    static std::set<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key);
    /// Every property name, in declaration order.
    static const std::vector<std::string>& propertyKeys();

    // --- Observation --------------------------------------------------------------------

    /// Adds an observer; answers the token that removes it.
    int addObserver(Observer observer);
    void removeObserver(int token);
    std::size_t observerCount() const { return _observers.size(); }
    /// Tells every observer that `key` changed, and with it every property
    /// that depends on it.
    void didChangeValueForKey(const std::string& key);

private:
    QVScene* _scene;
    std::uint64_t _classID;
    std::uint64_t _nodeID;
    std::uint64_t _seed = 0;
    mutable std::optional<std::vector<OutputBus>> _outputBuses;
    QVScene* _changeScene = nullptr;
    std::map<int, Observer> _observers;
    int _nextToken = 1;
};
