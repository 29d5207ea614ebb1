#pragma once

// Helpers shared by the group's source files. Internal to Talvex.

#include <kernwell/KWString.h>

#include <cstdint>

class QVChannel;
class QVChannelBase;
class QVGroup;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;

namespace groupdetail {

/// Element channels the group reads or marks, by ID.
inline constexpr std::uint32_t kOpacityID = 202;
inline constexpr std::uint32_t kBlendModeID = 203;
inline constexpr std::uint32_t kFourCornerID = 207;
inline constexpr std::uint32_t kDropShadowID = 208;
inline constexpr std::uint32_t kCropID = 216;
inline constexpr std::uint32_t kPreserveTransparencyID = 217;
inline constexpr std::uint32_t kReflectionID = 223;
inline constexpr std::uint32_t kLightingID = 230;
inline constexpr std::uint32_t kElementShadowsID = 234;
inline constexpr std::uint32_t kCastsReflectionID = 236;
inline constexpr std::uint32_t kTransformFolderID = 100;

/// Copy flags.
inline constexpr std::uint32_t kCopyWithoutMembers = 0x1;
inline constexpr std::uint32_t kCopyKeepNames = 0x8;
inline constexpr std::uint32_t kCopyEvenRefused = 0x10 | 0x40;

/// Channel flags of the group's modes.
inline constexpr std::uint64_t kFlag360Dimension = 0x410020;
inline constexpr std::uint64_t kFlagFixedSizeOff = 0x4;
inline constexpr std::uint64_t kFlagModeHidden = 0x400002;
inline constexpr std::uint64_t kFlagSkipInForcedTest = 0x2000;

/// The dimension-type items: all three for a 360 group, else the first two.
KWString dimensionItems(bool with360);
/// An element channel of the group's object or properties folder (anywhere
/// below the node's root apart from members), or null.
QVChannelBase* elementChannel(QVGroup& group, std::uint32_t id);
const QVChannelBase* elementChannel(const QVGroup& group, std::uint32_t id);
QVChannel* blendModeChannel(QVGroup& group);
/// The layer blend-mode set on the blend-mode channel (items and tags).
void applyGroupBlendModes(QVGroup& group);
/// The element blend-mode set (no pass-through), for 360 groups.
void applyElementBlendModes(QVGroup& group);
/// Copies `source`'s members into `group` (copy construction).
void copyMembers(QVGroup& group, const QVGroup& source, std::uint32_t copyFlags);
QVObjectManipulator* descendantAtIndex(QVGroup& group, std::uint32_t index);
void recomputeTimeRange(QVGroup& group);
/// Whether `node` lies below `group` (members, their masks and members).
bool holdsBelow(const QVGroup& group, const QVSceneNode* node);
/// An image element whose drop zone is locked.
bool isLockedDropZone(const QVSceneNode* node);
/// Asks the scene to freeze the group and posts notification 136.
void requestFreeze(QVScene& scene, QVGroup& group);
KWString iconName(const QVGroup& group, bool color);
std::uint32_t iconID(const QVGroup& group);
/// Posts a document notification through the group's scene, if any.
void post(const QVGroup& group, std::uint32_t flags);

} // namespace groupdetail
