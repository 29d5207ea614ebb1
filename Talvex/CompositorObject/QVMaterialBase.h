#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <kernwell/KWMutex.h>

#include <cstdint>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint16;
class QVChannelUint32;
class QVSceneNode;

/// Posted on the default notification centre when materials are added to or
/// removed from a style.
QV_EXPORT extern const char* const QVMaterialAddRemoveNotification;

/// The base of the materials that shade 3D objects: an editable object made
/// by a material factory, with its identity on its root channel folder.
///
/// Channels under the root: 3 "Material" (hidden, not saved), 1 the facet
/// assignment (bits 1 front, 2 front edge, 4 side, 8 back edge, 16 back; 31
/// all), 2 "Sequence ID" (0 until a text layer gives one), 4 the wrap-around
/// mode and 5 "Is Edited".
class QV_EXPORT QVMaterialBase : public QVObjectManipulator {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// With kQVCopyNewID in `copyFlags` the copy draws a new object ID, else
    /// it keeps the source's.
    QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags);
    ~QVMaterialBase() override;

    /// Does nothing: a material's channels are complete once it is built.
    void finishInitializing() override;

    QVChannelObjectRoot* getRootChannel() const override;

    /// The object that uses the material (a style or a scene node); not
    /// owned.
    enum : std::uint32_t {
        kPresetID = 3,
        kFacetAssignmentID = 1,
        kSequenceID = 2,
        kWrapAroundID = 4,
        kIsEditedID = 5,
    };

    QVChannelUint16& facetAssignmentChannel() const { return *_facetAssignment; }
    QVChannelUint32& sequenceIDChannel() const { return *_sequenceID; }
    QVChannelDouble& presetChannel() const { return *_preset; }
    QVChannelEnum& wrapAroundChannel() const { return *_wrapAround; }
    QVChannelBool& isEditedChannel() const { return *_isEdited; }

    /// Held by a layered material for the whole of each renderer-material
    /// build, so that one material's builds follow one another.
    KWMutex& getBuildLock() const { return _buildLock; }

    QVObjectManipulator* getOwner() const { return _owner; }
    void setOwner(QVObjectManipulator* owner) { _owner = owner; }
    /// The scene node that uses the material: the owner when it is a scene
    /// node, a style's scene node when a style owns it, else null.
    QVSceneNode* getOwnerSceneNode() const;
    /// Tells every behaviour of the owner's scene node, in list order, that
    /// the material is about to be deleted, so that they drop their
    /// references into it. Whoever deletes a material calls this first.
    void removeThisFromBehaviors();
    /// Set once the user gave the material a name; copies keep it.
    bool isUserNamed() const { return _userNamed; }
    void setUserNamed(bool named) { _userNamed = named; }
    /// Same factory and equal channel trees (names and identifiers aside).
    virtual bool isSimilarToMaterial(const QVMaterialBase& other) const;
    /// Takes the other material's channel values and animation.
    virtual void copyMaterial(const QVMaterialBase& other);

    /// Opens the "material" element: name, id and, unless hashing, the
    /// factory's number in the file.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root's channels.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    mutable KWMutex _buildLock;
    QVChannelObjectRoot _rootChannel;
    void bindChannels();

    QVObjectManipulator* _owner = nullptr;
    bool _userNamed = false;
    QVChannelDouble* _preset = nullptr;
    QVChannelUint16* _facetAssignment = nullptr;
    QVChannelUint32* _sequenceID = nullptr;
    QVChannelEnum* _wrapAround = nullptr;
    QVChannelBool* _isEdited = nullptr;
};

