#pragma once

// Bringing a sequence behaviour's material folders into line with the text
// layer's: each behaviour material folder is matched to a text material
// folder (exact matches first, then the best partial match by layer kinds),
// takes over its identity, has its layers adjusted when the match was
// partial; unmatched behaviour folders go, unmatched text folders are
// copied in, and folders left with nothing visible are hidden. The text
// layer's channels are only read.

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QVChannelBase;
class QVChannelFolder;
class QVMaterialBase;
class TXSequenceBehavior;
class TXSequenceChannels;
class TXTextLayout;
class TXTextStyle;

/// Behaviour material folder → text material folder (null: unmatched).
using TXMaterialFolderMap = std::unordered_map<QVChannelFolder*, QVChannelFolder*>;
/// Text material folders already matched.
using TXMaterialFolderSet = std::set<QVChannelFolder*>;

TX_EXPORT void RemapBehaviorChannelsToTextChannels(TXSequenceBehavior& behavior, TXTextLayout& layer);
TX_EXPORT void MatchBehaviorMaterialSequenceChannelsToText(TXSequenceChannels& behaviorChannels,
                                                           const TXSequenceChannels& textChannels,
                                                           TXMaterialFolderMap& exact, TXMaterialFolderMap& partial,
                                                           TXMaterialFolderSet& taken, bool exactPass);
TX_EXPORT void RemapMatchedMaterials(TXSequenceChannels& behaviorChannels, const TXSequenceChannels* unused,
                                     TXMaterialFolderMap& map, bool exact);
TX_EXPORT void DeleteUnmappedBehaviorMaterials(TXSequenceChannels& behaviorChannels, TXMaterialFolderMap& exact,
                                               TXMaterialFolderMap& partial, TXSequenceBehavior& behavior);
TX_EXPORT void AddUnmappedTextMaterials(TXSequenceChannels& behaviorChannels, const TXSequenceChannels& textChannels,
                                        const TXMaterialFolderSet& taken, TXSequenceBehavior& behavior);
/// Hides a shown folder that has no layers or only hidden ones.
TX_EXPORT void AuditMaterialSequenceFolderHiddenState(QVChannelFolder* folder);
/// Equal layer counts and each layer of a of the kind of b's layer at the
/// same place (hidden flags not considered); false without a folder.
TX_EXPORT bool DoMaterialsMatch(const QVChannelFolder* a, const QVChannelFolder* b);
/// How many of b's layers are of the kind of some visible layer of a (each
/// of b's layers counted once).
TX_EXPORT std::uint32_t NumMaterialLayersMatching(const QVChannelFolder* a, const QVChannelFolder* b);
TX_EXPORT QVChannelFolder* FindBestMaterialMatch(const QVChannelFolder* behaviorFolder,
                                                 const TXSequenceChannels& textChannels,
                                                 const TXMaterialFolderSet& taken);
/// Checks that the layer's set has a folder at every material position of
/// the behaviour's, with at least as many layers; std::out_of_range when
/// not. Changes nothing.
TX_EXPORT void AuditBehaviorMaterials(const TXSequenceBehavior& behavior, const TXTextLayout& layer);

/// Every sequence behaviour of the layer drops all its material folders
/// (the first, as many times as it has them).
TX_EXPORT void RemoveAllMaterialsFromSequenceBehaviors(TXTextLayout& layer);
/// Takes every material sequence folder that is a direct child of the folder
/// out of it and deletes it with its layer folders. Other children stay.
TX_EXPORT void RemoveAllMaterialSequenceFoldersFromRootChannel(QVChannelFolder* folder);
/// Every sequence behaviour of the layer lets all its material folders go:
/// those its channel set lists, then any other material sequence folder
/// left in its root channel (each with its layer folders).
TX_EXPORT void RemoveAllMaterialsFromSequenceBehaviorRootChannels(TXTextLayout& layer);
/// Every style of the layer gives up its own materials (unregistered, then
/// removed) and takes its own copies of the given ones, registered with the
/// scene. The copies are all made before any material goes, so the given
/// materials may be a style's of the layer.
TX_EXPORT void ReplaceAllMaterialsInStyles(TXTextLayout& layer, const std::vector<QVMaterialBase*>& materials);
/// Every sequence behaviour of the layer gets a material folder for each
/// material of the style, in order, after the folders it has.
TX_EXPORT void AddAllMaterialsToSequenceBehaviors(TXTextLayout& layer, const std::shared_ptr<TXTextStyle>& style);
