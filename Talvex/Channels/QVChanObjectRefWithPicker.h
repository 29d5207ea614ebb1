#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <vector>

class QVFootage;
class QVSceneNode;

/// An object reference that the inspector shows as a picker: a menu of the
/// objects the channel may point at, beside a well to drop one into.
///
/// The channel carries the rules of that choice: the factory identifiers of
/// the object types it accepts and of those taken out again, seven acceptance
/// flags derived from the two lists (they follow every change of the lists,
/// copies included), two footage filters, and two permissions (the owner's
/// own scene node, dependency cycles).
///
/// It keeps the scene's dependency graph in step with its value: while the
/// owner is in a scene and the value is not 0, the owner depends on the
/// target, with the channel as the edge's reason. Every path that changes
/// the value moves the edge exactly once: setValue (both forms, so also
/// setObjectID, setNode and setFootage), copy, assign, and the reading of the
/// channel's element (parseBegin removes, parseEnd adds).
class QV_EXPORT QVChanObjectRefWithPicker : public QVChanObjectManipRef {
public:
    /// With this class's factory.
    QVChanObjectRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// With the given factory (the typed pickers pass their own).
    QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// As the forms without a value: the value is not used, the channel
    /// starts without target.
    QVChanObjectRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    QVChanObjectRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                              std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0; both lists empty, every flag false.
    QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` with its lists, filters, flags and permissions,
    /// appended to `parent` unless it is null; adds the copied target's edge
    /// for the copy's owner.
    QVChanObjectRefWithPicker(const QVChanObjectRefWithPicker& other, QVChannelFolder* parent);
    /// A fresh channel of `factory` (empty name, next ID, flags 0, no target)
    /// with the prototype's lists, footage filters, derived flags and
    /// self-reference permission.
    QVChanObjectRefWithPicker(QVFactory* factory, const QVChanObjectRefWithPicker& prototype, QVChannelFolder* parent);
    /// Leaves the edge in the scene: the scene drops the edges of an object
    /// that leaves it.
    ~QVChanObjectRefWithPicker() override;

    /// The channel library's assignment (which moves the edge and takes the
    /// lists through assign).
    QVChanObjectRefWithPicker& operator=(const QVChanObjectRefWithPicker& other);

    /// A QVChanObjectRefWithPicker copied from this one (whatever the
    /// subclass), without parent folder.
    QVChannelBase* clone() const override;
    /// The channel library's assign; from another picker also its two lists.
    /// The edge moves once.
    bool assign(const QVChannelBase* other) override;
    /// Removes the edge of the current target, then reads.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Adds the edge of the target read; answers true.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Stores `value` at time zero whatever `t` is, moving the edge. Every
    /// setter of the target goes through here (setObjectID included).
    void setValue(const CMTime& t, double value, bool flag = false) override;
    /// The value back to the default, moving the edge.
    void reset() override;
    /// Sets the value without keys, moving the edge.
    void setInitialValue(double value, bool announce = false) override;
    /// The general test (same scene, the owner's permission), then: both the
    /// candidate and the owner have a scene node; not the owner's own node
    /// unless allowed; unless cycles are allowed, not a candidate whose node
    /// already depends on the owner's node; then the first acceptance flag
    /// set decides (footage with its filters, audio tracks, scene nodes,
    /// effects, behaviours, rigs), and with none set the candidate passes.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// The channel library's copy (without the ID); from another picker also
    /// its two lists. The edge moves once.
    virtual bool copy(const QVChannelBase* other);
    using QVChanObjectManipRef::copy;
    /// Sets the value at time zero to `value` (`unused` is not read), moving
    /// the edge; the channel library's setValue with flag false.
    virtual void setValue(double unused, double value);
    /// Pins the value at t (no change of target).
    void setValue(const CMTime& t) override { QVChanObjectManipRef::setValue(t); }

    // --- Lists -------------------------------------------------------------------------

    /// Appends a factory identifier to the accepted list (it may occur more
    /// than once).
    void addAcceptedFactoryUUID(const KWUUID& factoryID);
    /// Takes the first occurrence out of the accepted list; an identifier
    /// that is not there goes to the rejected list instead.
    void removeAcceptedFactoryUUID(const KWUUID& factoryID);
    /// Empties the accepted list (the rejected list stays).
    void clearAcceptedFactories();
    /// The accepted and the rejected factory identifiers, in insertion order.
    const std::vector<KWUUID>& getAcceptedFactorys() const { return _acceptedFactories; }
    const std::vector<KWUUID>& getRejectedFactorys() const { return _rejectedFactories; }
    /// In the accepted list and not in the rejected list (exact identifiers,
    /// no kind-of test).
    bool checkFactoryUUID(const KWUUID& factoryID) const;
    /// Recomputes the derived flags from the lists.
    void resetAcceptedObjects();

    bool getAcceptsSceneNodes() const { return _acceptsSceneNodes; }
    bool getAcceptsFootage() const { return _acceptsFootage; }
    bool getAcceptsMasterTracks() const { return _acceptsMasterTracks; }
    bool getAcceptsAudioTracks() const { return _acceptsAudioTracks; }
    bool getAcceptsEffects() const { return _acceptsEffects; }
    bool getAcceptsBehaviors() const { return _acceptsBehaviors; }
    bool getAcceptsRigs() const { return _acceptsRigs; }

    // --- Filters and permissions -----------------------------------------------------------

    /// With footage accepted: only footage with at least one layer.
    void setFootageNeedsLayers(bool needs) { _footageNeedsLayers = needs; }
    bool getFootageNeedsLayers() const { return _footageNeedsLayers; }
    /// With footage accepted and no layer filter: only footage with audio.
    void setFootageNeedsAudioTracks(bool needs) { _footageNeedsAudioTracks = needs; }
    bool getFootageNeedsAudioTracks() const { return _footageNeedsAudioTracks; }
    /// A candidate on the owner's own scene node may be chosen.
    void setAllowsSelfReference(bool allows) { _allowsSelfReference = allows; }
    bool getAllowsSelfReference() const { return _allowsSelfReference; }
    /// Whether a candidate that already depends on the owner may be chosen.
    void setAllowsCyclicDependencies(bool allows) { _allowsCyclicDependencies = allows; }
    bool getAllowsCyclicDependencies() const { return _allowsCyclicDependencies; }

    // --- Target ------------------------------------------------------------------------

    /// The target when it is a scene node of the owner's scene, else null.
    QVSceneNode* getNode() const;
    /// getNode when it is footage, else null.
    QVFootage* getFootage() const;
    /// setObjectID with the node's ID (0 for null) and flag false.
    void setNode(QVSceneNode* node);
    void setFootage(QVFootage* footage);

    /// Adds / removes the edge of the current target (owner in a scene,
    /// value not 0).
    void setDependency();
    void removeDependency();

private:
    void takeLists(const QVChannelBase* other);

    bool _allowsCyclicDependencies = false;
    std::vector<KWUUID> _acceptedFactories;
    std::vector<KWUUID> _rejectedFactories;
    bool _footageNeedsLayers = false;
    bool _footageNeedsAudioTracks = false;
    bool _acceptsSceneNodes = false;
    bool _acceptsFootage = false;
    bool _acceptsMasterTracks = false;
    bool _acceptsAudioTracks = false;
    bool _acceptsEffects = false;
    bool _acceptsBehaviors = false;
    bool _acceptsRigs = false;
    bool _allowsSelfReference = false;
};
