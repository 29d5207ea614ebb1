#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <memory>
#include <vector>

struct CMTime;
class KWColor;
class KWString;
class QVChannel;
class QVChannel2D;
class QVChannelAngle;
class QVChannelBase;
class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class TXTextStyle;
class QVChannelPercent;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelQuad;
class QVChannelRotation3D;
class QVChannelScale;
class QVChannelScale3D;
class QVChannelUint32;
class QVMaterialBase;

/// The per-glyph attribute channels of a text layer or of a sequence
/// behaviour: six folders (Format 1000, Face 1007, Outline 1011, Glow 1016,
/// Drop Shadow 1020, 3D 1046) made directly in the owner's folder, then one
/// material sequence folder per material of the text, whose identifier is
/// the material's sequence ID.
///
/// The channel list is the set's only index: entries 0 to 5 are the six
/// folders, entry 6 + m the folder of material m (empty for a material that
/// is not layered). The set owns every folder it lists; its folders sit in
/// the owner's folder, and a folder deleted there leaves it by itself, so the
/// set must die before the owner's folder (it does as a member of the owner).
///
/// Threads: main thread, as every channel edit; the value accessors read at
/// a time for a glyph and store nothing, so render threads may call them.
class TX_EXPORT TXSequenceChannels {
public:
    /// The fixed folders before the material folders.
    static constexpr std::size_t kFixedFolderCount = 6;

    enum : std::uint32_t {
        kFormatFolderID = 1000,
        kPositionID = 1001,
        kRotationObsoleteID = 1002,
        kScaleID = 1003,
        kTrackingID = 1004,
        kBaselineID = 1005,
        kSlantID = 1006,
        kFaceFolderID = 1007,
        kFaceColorID = 1008,
        kFaceOpacityID = 1009,
        kFaceBlurObsoleteID = 1010,
        kOutlineFolderID = 1011,
        kOutlineColorID = 1012,
        kOutlineOpacityID = 1013,
        kOutlineWidthID = 1014,
        kOutlineBlurObsoleteID = 1015,
        kGlowFolderID = 1016,
        kGlowColorID = 1017,
        kGlowOpacityID = 1018,
        kGlowRadiusID = 1019,
        kDropShadowFolderID = 1020,
        kDropShadowColorID = 1021,
        kDropShadowOpacityID = 1022,
        kDropShadowDistanceID = 1023,
        kDropShadowAngleID = 1024,
        kDropShadowBlurObsoleteID = 1025,
        kGlowScaleID = 1026,
        kGlowOffsetID = 1027,
        kDropShadowScaleID = 1028,
        kGlowBlurObsoleteID = 1029,
        kRotationID = 1030,
        kCharacterOffsetID = 1031,
        kCharacterSetID = 1032,
        kOutlineLayerOrderID = 1033,
        kGlowLayerOrderID = 1034,
        kFaceFourCornerID = 1035,
        kDropShadowFourCornerID = 1036,
        kOutlineFourCornerID = 1037,
        kGlowFourCornerID = 1038,
        kFaceBlurID = 1040,
        kOutlineBlurID = 1041,
        kGlowBlurID = 1042,
        kDropShadowBlurID = 1043,
        kFormatOpacityID = 1044,
        kTrackingPercentID = 1045,
        k3DFolderID = 1046,
        kExtrusionID = 1047,
        kFrontEdgeSizeID = 1048,
        kBackEdgeSizeID = 1049,
    };

    /// Builds the set in parent (the identifier is accepted and not used).
    /// Folders of the set's identifiers that parent holds already (those of
    /// a copied owner) give way to the new ones.
    TXSequenceChannels(QVChannelFolder* parent, std::uint32_t id);
    /// Copies of source's folders and channels in parent, then copies of its
    /// material folders.
    TXSequenceChannels(const TXSequenceChannels& source, QVChannelFolder* parent);
    /// Assigns each folder's own state and every channel from its
    /// counterpart; the channel list, the material folders and the parent
    /// stay.
    TXSequenceChannels& operator=(const TXSequenceChannels& source);
    virtual ~TXSequenceChannels();

    QVChannelFolder* getParentFolder() const { return _parent; }

    /// The channel list: entries 0 to 5 the six folders, then the material
    /// folders (null for an empty entry).
    const std::vector<QVChannelBase*>& getChannels() const { return _channels; }
    std::size_t getNumberOfFolders() const { return _channels.size(); }
    /// Entry index of the channel list as a folder (null for an empty entry).
    QVChannelFolder* getFolder(std::size_t index) const;
    std::size_t getNumberOfMaterialFolders() const
    {
        return _channels.size() > kFixedFolderCount ? _channels.size() - kFixedFolderCount : 0;
    }
    /// Appends to channels, without clearing it: Format, 3D, Face, Outline,
    /// Glow, Drop Shadow, then every material entry.
    void getChannelList(std::vector<QVChannelBase*>& channels) const;
    /// Inserts a material folder at that list position (appends at the
    /// end); the set owns it.
    void pushChannelIntoChannelListAtPosition(QVChannelBase* channel, std::size_t position);
    /// Takes the folder of material index out of its parent and deletes it;
    /// std::out_of_range when there is none.
    void removeMaterialChannelsAtIndex(std::size_t materialIndex);
    /// Copies of every material entry of a source list (std::out_of_range
    /// for a list of fewer than six entries).
    void copyMaterialSequenceFolders(const std::vector<QVChannelBase*>& source);

    /// Puts the tracking channel 1004 back after 1002, or 1045 after 1004;
    /// false when the Format folder holds it already.
    bool addTrackingChannel(std::uint32_t id);
    /// Takes the tracking channel out of the Format folder (the set keeps
    /// it); false when it is not there.
    bool removeTrackingChannel(std::uint32_t id);

    // --- Lookups and material folders ------------------------------------------------------------

    /// The entry of that identifier, or a descendant of one: with a material
    /// identifier only that material's folder is searched (and its
    /// descendant layerID after it).
    QVChannelBase* findChannel(std::uint32_t id, std::uint32_t materialID, std::uint32_t layerID) const;
    /// Depth first, children in order.
    static QVChannelBase* getDescendantInMaterialFolder(const QVChannelFolder* folder, std::uint32_t id);
    QVChannelFolder* materialSequenceFolder(std::size_t materialIndex) const;
    QVChannelBase* materialLayerSequenceFolder(std::size_t layerIndex, std::size_t materialIndex) const;
    bool isMaterialEnabled(std::size_t materialIndex) const;
    bool isMaterialChannelEnabled(std::size_t materialIndex, std::uint32_t offset) const;
    /// With undo, the folder's state goes on the document's undo list
    /// first ("Undo Name Change").
    void renameMaterialAtIndex(const KWString& name, std::size_t materialIndex, bool withUndo = false);

    /// The material's sequence folder at entry 6 + materialIndex, with the
    /// material's sequence ID, switched off; an empty entry for a material
    /// that is not layered. This is what loading a text layer calls.
    void addMaterialChannels(QVMaterialBase* material, std::size_t materialIndex);
    /// Whether the material folders write their layers' folders: off while
    /// the text's style does not write its materials.
    void setMaterialLayerFoldersWritten(bool written);
    /// A layer's sequence folder (made by the layer; the set owns it) before
    /// child position of the material's folder, or at its end.
    void addMaterialLayerChannels(QVChannelFolder* layerFolder, std::size_t position, std::size_t materialIndex);
    void appendMaterialLayerChannels(QVChannelFolder* layerFolder, std::size_t materialIndex);
    /// Moves child from before (where 2) or after (where 3) child to; any
    /// other placement changes nothing.
    void moveMaterialLayerChannels(std::size_t from, std::size_t to, std::uint32_t where, std::size_t materialIndex);
    void removeMaterialLayerChannelsAtIndex(std::size_t layerIndex, std::size_t materialIndex);

    /// The colour folder of a material colour component (1 and 7 have an
    /// inner colour channel).
    QVChannelBase* colorFolderForMaterialColorComponent(std::size_t materialIndex, std::uint32_t component) const;
    void setMaterialColor(std::size_t materialIndex, std::uint32_t component, const CMTime& t, const KWColor& color);
    void getMaterialColor(std::size_t materialIndex, std::uint32_t component, const CMTime& t, KWColor& color,
                          double glyph) const;
    /// The environment values / 100; nothing stored when a channel is
    /// missing.
    void getEnvironmentIntensity(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;
    void getEnvironmentReflectivity(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;
    /// value through the sequence nodes of the material's channel for the
    /// glyph, with value as the channel's own value; the channel keeps its
    /// value. Unchanged when the channel is missing.
    void diffuseIntensity(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;
    void specularIntensity(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;
    void specularMetallic(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;
    void specularShininess(std::size_t materialIndex, const CMTime& t, double& value, double glyph) const;

    /// The colour channel of slot 0 face, 1 outline, 2 glow, 3 drop shadow;
    /// 0 for any other slot.
    static std::uint32_t getColorChannelID(std::uint32_t slot);
    /// No channel of the set is sequenced on its own.
    static bool ChanCanBeSequenced(const QVChannelBase* channel);

    QVChannelFolder& getFormatFolder() const { return *_format; }
    QVChannelFolder& getFaceFolder() const { return *_face; }
    QVChannelFolder& getOutlineFolder() const { return *_outline; }
    QVChannelFolder& getGlowFolder() const { return *_glow; }
    QVChannelFolder& getDropShadowFolder() const { return *_dropShadow; }
    QVChannelFolder& get3DFolder() const { return *_threeD; }

private:
    void build(const TXSequenceChannels* source);
    void makeChannelList();
    QVChannelFolder& materialFolderAt(std::size_t materialIndex) const;
    void throughNodes(std::size_t materialIndex, std::uint32_t offset, const CMTime& t, double& value,
                      double glyph) const;
    void environment(std::size_t materialIndex, std::uint32_t offset, const CMTime& t, double& value,
                     double glyph) const;

    std::vector<QVChannelBase*> _channels;
    // The six folders and their channels; the folders own the channels, the
    // set the folders (and the two tracking channels while they are out).
    std::unique_ptr<QVChannelFolder> _format, _face, _outline, _glow, _dropShadow, _threeD;
    QVChannel* _tracking = nullptr;
    QVChannel* _trackingPercent = nullptr;
    std::unique_ptr<QVChannelBase> _trackingOut, _trackingPercentOut;
    QVChannelFolder* _parent = nullptr;
};

/// The step between material sequence IDs: 200.
TX_EXPORT std::uint32_t MaterialSequenceIDIncrement();

/// Whether id names a material sequence folder: 2000 to 9800 in steps of 200.
TX_EXPORT bool IsMaterialSequenceFolderID(std::uint32_t id);
TX_EXPORT bool IsMaterialSequenceFolder(const QVChannelBase* folder);

/// The first sequence ID from 2000 in steps of 200 that the identifiers of
/// the set's entries from index 5 on do not take.
TX_EXPORT std::uint32_t NextAvailableMaterialSequenceID(const TXSequenceChannels& channels);

/// The material maintenance of a sequence channel set, each forwarding to
/// the set's operation of the same subject.
TX_EXPORT void AddMaterialToSequenceChannels(TXSequenceChannels& channels, QVMaterialBase* material,
                                             std::size_t materialIndex);
TX_EXPORT void AddMaterialLayerToMaterialSequenceChannels(TXSequenceChannels& channels, QVChannelFolder* layerFolder,
                                                          std::size_t materialIndex, std::size_t layerIndex);
TX_EXPORT void AppendMaterialLayerToMaterialSequenceChannels(TXSequenceChannels& channels,
                                                             QVChannelFolder* layerFolder, std::size_t materialIndex);
TX_EXPORT void MoveMaterialLayerInSequenceChannels(TXSequenceChannels& channels, std::size_t from, std::size_t to,
                                                   std::uint32_t where, std::size_t materialIndex);
TX_EXPORT void RemoveMaterialFromSequenceChannels(TXSequenceChannels& channels, std::size_t materialIndex);
TX_EXPORT void RemoveMaterialLayerFromSequenceChannels(TXSequenceChannels& channels, std::size_t materialIndex,
                                                       std::size_t layerIndex);
/// Every material of the style, in order, after the set's material entries.
TX_EXPORT void AddAllMaterialsToSequenceChannels(const std::shared_ptr<TXTextStyle>& style,
                                                 TXSequenceChannels& channels);
/// Every material entry of the set, removed from the first.
TX_EXPORT void RemoveAllMaterialsFromSequenceChannels(TXSequenceChannels& channels);
