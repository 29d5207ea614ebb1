#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <vector>

class QVChannelImageWithOptions;
class QVMaterialStatistics;
class QVRenderGraphState;
class QVRenderParams;
class VxGraphBuilder;
class VxMaterial;
struct QVMaterialConstructionInfo;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint16;
class QVChannelUint32;
class QVSceneNode;

/// Posted on the default notification centre when materials are added to or
/// removed from a style.
QV_EXPORT extern const char* const QVMaterialAddRemoveNotification;

/// The first facet of a facet assignment, testing 1 front, 2 front edge, 4
/// side, 8 back edge and 16 back in that order; 0 when none is set.
QV_EXPORT std::uint32_t FirstIndividualFacetInFacetAssignment(std::uint32_t assignment);

/// An image channel of a material layer and the channel that switches it on.
struct QV_EXPORT QVFillSelectionPair {
    QVChannelImageWithOptions* image = nullptr;
    QVChannelBase* selection = nullptr;
};
QV_EXPORT QVFillSelectionPair MakeQVFillSelectionPair(QVChannelImageWithOptions* image, QVChannelBase* selection);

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
    QVChannelMaterialRoot& getMaterialRoot() const { return const_cast<QVChannelMaterialRoot&>(_rootChannel); }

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

    /// The factory and identifier, and the other material's content
    /// (assignMaterial).
    QVMaterialBase& operator=(const QVMaterialBase& other);
    /// Takes the other material's content: here its channel tree.
    virtual void assignMaterial(const QVMaterialBase& other);
    /// 0 for every material kind here.
    virtual std::int32_t materialClass() const;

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
    /// The owner's scene node, or null.
    QVSceneNode* getSceneNode() override;
    /// The owner's scene, or null.
    QVManipulatorScene* getScene() const override;
    /// The owner names the material (its setNameOfMaterial); nothing without one.
    void setNewName(const KWString& name, bool withUndo = false) override;
    /// The owner decides on deleting the material's root; false otherwise.
    bool deleteThis(QVChannelBase* channel) override;
    /// The owner is told (materialChannelValueWillBeSet); the value stays.
    virtual double channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value);
    /// "Is Edited" at time zero.
    void setIsEdited(bool edited, bool userEdit);
    bool isEdited() const;
    /// Clears "Is Edited".
    virtual void setPresetFromMaterial(const QVMaterialBase& other);
    bool isSelected() const override { return _selected; }
    void select() override { _selected = true; }
    void deselect() override { _selected = false; }
    /// The root's references updated; "Is Edited" stays as it was.
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// The owner's operations of the same name with the material's index.
    virtual void willResetMaterial();
    virtual void doResetMaterial();
    virtual void didResetMaterial();
    using QVObjectManipulator::didResetMaterial;
    using QVObjectManipulator::doResetMaterial;
    using QVObjectManipulator::willResetMaterial;
    /// The localised "Material Default Name".
    const KWString& getDefaultName() const { return _defaultName; }
    /// While a metal gradient is read, channel changes record no undo.
    virtual void setLoadingMetalGradient(bool loading);
    virtual bool isLoadingMetalGradient() const;
    /// Whether the material's channels are being read from a file just now
    /// (from parseBegin to parseEnd): what the file holds is not an edit.
    bool isReading() const { return _reading; }
    /// The image channels of the layers with the channels that switch them
    /// on; nothing here.
    virtual void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const;
    /// Appends the IDs of the image nodes the material's channels name;
    /// nothing here.
    virtual void getImageNodeIDList(std::vector<std::uint32_t>& list) const;
    /// The current texture placements become the defaults; nothing here.
    virtual void setTransformValuesAsDefaults();
    /// The scene's working colour space, or the library's default without one.
    KWColorSpaceHandle getWorkingColorSpace() const;
    /// The blending gamma of the owner's scene node, or the library's
    /// default without one.
    double getBlendingGamma() const;
    /// The preview object's extent: (−40, −40, 80, 80).
    virtual KWRect<double> getBounds(const QVRenderGraphState* state = nullptr) const;
    /// The renderer material of one object at the render time; none here.
    virtual KWPtr<VxMaterial> makeVxMaterial(const QVRenderParams& params, const QVRenderGraphState& state,
                                             const QVMaterialConstructionInfo& info,
                                             QVMaterialStatistics& statistics) const;
    /// The material's preview: a superquadric under light set 1 without
    /// shadows, shaded with the material, or with the yellow stand-in
    /// material when building the material throws.
    virtual void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state);

    /// A material dragged onto the material: copy; anything else: refused.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation, std::uint32_t* result,
                   std::uint32_t* allowedOps, std::uint32_t flags) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                 std::uint32_t flags) override;
    /// A material dropped (operation 1) onto the material: the target takes
    /// its content in one "Undo Material Change" step, keeping its facets and
    /// its root's fold flags. False, nothing changed, otherwise.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t flags,
                              std::uint32_t position, std::uint32_t operation, std::uint32_t dragFlags,
                              const CMTime& t) override;

    /// Set once the user gave the material a name; a copy starts without it.
    bool isUserNamed() const { return _userNamed; }
    void setUserNamed(bool named) { _userNamed = named; }
    /// Equal facet assignments at time zero.
    virtual bool isSimilarToMaterial(const QVMaterialBase& other) const;
    /// Takes the other material's facet assignment.
    virtual void copyMaterial(const QVMaterialBase& other);
    /// Takes the other material's settings: every channel under the root
    /// takes the value and animation of the other's channel of its ID, and,
    /// where a material holds parts of its own (a layered material's layers),
    /// the other's parts where they differ.
    virtual void copyMaterialAndParts(const QVMaterialBase& other);

    /// Opens the "material" element: name, id and, unless hashing, the
    /// factory's number in the file.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root's channels.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// Every channel under the root but `except` takes the value of the
    /// other's channel of the same ID.
    void assignRootChannels(const QVMaterialBase& other, const QVChannelBase* except);

private:
    mutable KWMutex _buildLock;
    QVChannelMaterialRoot _rootChannel;
    void bindChannels();
    void bindRoot();
    static void resetCallback(QVChannelBase* channel, void* context);

    QVObjectManipulator* _owner = nullptr;
    bool _userNamed = false;
    QVChannelDouble* _preset = nullptr;
    QVChannelUint16* _facetAssignment = nullptr;
    QVChannelUint32* _sequenceID = nullptr;
    QVChannelEnum* _wrapAround = nullptr;
    QVChannelBool* _isEdited = nullptr;
    KWString _defaultName;
    bool _selected = false;
    bool _loadingMetalGradient = false;
    bool _reading = false;
};

