#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>
#include <memory>
#include <vector>

class QV3DExtrusionProperties;
class QVChannelSeed;
class QVMaterialBase;
class QVScene;
class QVSceneNode;

/// The base of the styles attached to scene nodes (shape styles, text
/// styles): an editable object made by a style factory, with a random seed
/// and an ordered list of 3D materials that it owns. Its identity lives on
/// its root channel folder; `finishInitializing` finishes that folder.
///
/// Materials: each material's root channel sits in the style's root,
/// flagged not saved (the style writes materials as elements of their own,
/// and only once its extrusion properties were ever enabled); the style is
/// each material's owner. A material is registered with the scene only
/// through registerMaterial / registerAllMaterials, never by adding it.
/// Before destruction a subclass that added materials removes them.
///
/// Threads: a style is edited on the main thread; it takes no lock of its
/// own.
class QV_EXPORT QVStyle : public QVObjectManipulator, public std::enable_shared_from_this<QVStyle> {
public:
    enum : std::uint32_t {
        kSeedChannelID = 301,
        kNoMaterial = 0xFFFFFFFFu,
    };

    /// objectID 0 draws the next value of the global object-ID counter.
    QVStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Root and seed copied, no materials (the subclass copies them), the
    /// source's scene node. With kQVCopyNewID in `copyFlags` the copy draws a
    /// new object ID, else it keeps the source's.
    QVStyle(const QVStyle& source, std::uint32_t copyFlags);
    /// As above, held by `sceneNode`.
    QVStyle(const QVStyle& source, QVSceneNode* sceneNode, std::uint32_t copyFlags);
    /// Releases the seed and the root; the materials still listed are the
    /// subclass's to remove first.
    ~QVStyle() override;

    // --- Object ---------------------------------------------------------------------------------

    /// The scene node's deleteThis with the same channel; false without one.
    bool deleteThis(QVChannelBase* channel) override;
    void finishInitializing() override;
    QVFactoryBase* getFactoryBase() override;
    /// Whether the style may be attached to the node (a drag asks). False
    /// here.
    virtual bool canAddToSceneNode(QVSceneNode* node);
    QVChannelObjectRoot* getRootChannel() const override;
    QVSceneNode* getSceneNode() override;
    void setSceneNode(QVSceneNode* node) { _sceneNode = node; }
    /// The scene node's scene; null without a scene node.
    QVManipulatorScene* getScene() const override;
    /// The renumbering of the root channel.
    void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// Nothing here.
    virtual void setCopyFlags(std::uint32_t flags);
    /// Nothing here.
    virtual void setFont(const KWString& name, bool updateChannels);
    /// The sequence folder of the layer at layerIndex of the material at
    /// materialIndex in the sequence channel set of the text that uses the
    /// style; none here.
    virtual QVChannelBase* getSequenceChannelsForMaterialLayer(int layerIndex, int materialIndex) const;
    /// None here.
    virtual QV3DExtrusionProperties* getQV3DExtrusionProperties();
    /// The scene's working colour space, or the default one without a scene.
    KWColorSpaceHandle getWorkingColorSpace() const;

    QVChannelSeed& getSeedChannel() const { return *_seed; }

    // --- File -------------------------------------------------------------------------------------

    /// Opens the "style" element: name, id and, unless hashing, the factory's
    /// number in the file. The caller writes the body and ends the element.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root's channels, then, once the extrusion was ever enabled, one
    /// "material" element per material.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// True once the extrusion was ever enabled: only then does the body
    /// write the materials.
    bool writesMaterials();
    /// The style's factory, then the factories of the materials the body
    /// writes.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Finishes initialising.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Hands the element to the root channel.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    // --- Materials ------------------------------------------------------------------------------

    const std::vector<QVMaterialBase*>& getMaterials() const { return _materials; }
    std::size_t getNumberOfMaterials() const { return _materials.size(); }
    /// Takes ownership; the material's root joins the style's root (flagged
    /// not saved, with the root's time extent and offset); the style becomes
    /// its owner and is marked dirty. Not registered with the scene.
    void addMaterial(QVMaterialBase* material);
    /// Deletes the material at a valid index (others move up) once it has
    /// told the behaviours that refer to it (removeThisFromBehaviors); out
    /// of range does nothing.
    void removeMaterialAtIndex(std::size_t index);
    /// With a scene: registers the material as an object and adds the
    /// dependency (material, style). Without one nothing happens.
    void registerMaterial(QVMaterialBase* material);
    void registerAllMaterials();
    void unregisterMaterial(QVMaterialBase* material);
    void unregisterAllMaterials();
    /// Gives every material, in list order, a fresh identifier above its old
    /// one from the shared counter.
    void assignUniqueIDsToAllMaterials();
    /// Keeps facet assignments exclusive: the facets the material holds (at
    /// time zero) are taken from every other material of the list.
    void didSetFacetAssignmentForMaterial(QVMaterialBase* material);
    /// Gives the first material the facets of a material just removed;
    /// nothing for an empty list.
    void didDeleteMaterialWithFacetAssignment(std::uint32_t facets);
    /// The materials whose isSelected is true, in list order.
    std::vector<QVMaterialBase*> selectedMaterials() const;
    /// Same count, and each material similar to the other's at its index.
    virtual bool sharesSimilarMaterials(const QVStyle& other) const;
    /// The material's index (kNoMaterial when absent) to the scene node's
    /// selectMaterialAtIndex.
    void selectMaterial(QVMaterialBase* material) override;
    /// Deselects every material and selects the one at a valid index;
    /// out of range changes nothing.
    void selectMaterialAtIndex(std::uint32_t index) override;
    void deselectMaterialAtIndex(std::uint32_t index) override;
    /// The material's index to the scene node's setNameOfMaterialAtIndex
    /// (the scene node renames it); an unknown material is left alone, and
    /// without a scene node the style renames its own material.
    void setNameOfMaterial(const KWString& name, QVMaterialBase* material, bool flag1, bool flag2) override;
    /// The position of the material, kNoMaterial when absent.
    std::uint32_t indexOfMaterial(const QVMaterialBase* material) const;

protected:
    /// Deletes the material at a valid index, telling no one (a style that
    /// is being destroyed).
    void eraseMaterialAtIndex(std::size_t index);

private:
    QVChannelObjectRoot _rootChannel;
    QVChannelSeed* _seed = nullptr;
    std::vector<QVMaterialBase*> _materials;
    QVSceneNode* _sceneNode = nullptr;
};
