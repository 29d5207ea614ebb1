#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <vector>

class QVChannelBase;
class QVFootage;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;
class VxCamera;

/// Bits of QVDropTargetInfo::targetKinds: what the target accepts and how it
/// was reached.
enum : std::uint32_t {
    kQVDropDeletesFootage = 0x01,       ///< deleting the board's objects removes footage items
    kQVDropVisualOnly = 0x02,           ///< the target takes visual media only
    kQVDropAudioOnly = 0x04,            ///< the target takes audio only
    kQVDropVisualAndAudio = 0x08,       ///< visual and audio media (default)
    kQVDropMayReplace = 0x10,           ///< the target permits replacing its media
    kQVDropSplitsOnReplace = 0x20,      ///< a replacement splits the target at the drop range
    kQVDropReusesFootage = 0x40,        ///< linked footage reuses an equal item of the scene
    kQVDropKeepsDropTime = 0x80,        ///< dropTime stays as the caller set it
    kQVDropOntoCanvas = 0x100,          ///< a drop onto the canvas
    kQVDropPasteIntoParent = 0x200,     ///< a paste targets the parent of a selected node
    kQVDropIntoExpose = 0x400,          ///< the expose overlay; a refused paste pastes nothing
    kQVDropClone = 0x800,               ///< clone drop: added objects keep their own timing
};

/// Bits of QVDropTargetInfo::contents: what the pasteboard carries.
enum : std::uint32_t {
    kQVDropContentsReplaces = 0x01,
    kQVDropContentsFootage = 0x02,
    kQVDropContentsSceneObjects = 0x04,
    kQVDropContentsVisual = 0x08,
    kQVDropContentsAudio = 0x10,
    kQVDropContentsBehaviors = 0x20,
    kQVDropContentsFilters = 0x40,
};

/// Where and how a drop or a paste lands: a plain record that the view
/// accepting the drop fills (as a rule on its stack) and hands with the
/// pasteboard to the drag manager. Copied field by field, the footage
/// vector included.
class QV_EXPORT QVDropTargetInfo {
public:
    /// The coordinate that means "no drop point" (2^63).
    static constexpr float kNoDropPoint = 9223372036854775808.0f;

    QVScene* scene = nullptr;
    QVObjectManipulator* target = nullptr;
    QVSceneNode* parent = nullptr;
    QVObjectManipulator* reference = nullptr;
    QVChannelBase* channel = nullptr;
    VxCamera* camera = nullptr;
    float position[2] = {0.0f, 0.0f};
    CMTime dropTime = kCMTimeZero;
    CMTime dropDuration = kCMTimeNegativeInfinity;
    bool placeAtViewCenter = true;
    std::uint32_t dragOperation = 0;
    std::uint32_t dropLocation = 0;
    std::uint32_t targetKinds = kQVDropVisualAndAudio;
    std::uint32_t contents = 0;
    KWTimeRange dropRange{kCMTimeZero, kCMTimeZero};
    /// What validation found the dropped items to last laid over one
    /// another (the longest of them; dropRange's duration sums them by
    /// library item).
    CMTime compositeDuration = kCMTimeZero;
    /// What they last laid one after another as a sequential drop lays
    /// them (each dropped file in its own turn).
    CMTime sequentialDuration = kCMTimeZero;
    std::int32_t itemCount = 0;
    std::int32_t layerChoice = 0;
    bool convertShapeToMask = false;
    bool convertMaskToShape = false;
    bool importAsStills = false;
    bool sequential = false;
    bool replace = false;
    bool sceneHas3DObjects = false;
    bool intoSceneNode = false;
    bool fromLayerList = false;
    /// Footage the drop added with missing media (the items are not owned).
    std::vector<QVFootage*> footage;

    /// True when either coordinate of position means "no drop point".
    bool hasNoDropPoint() const { return position[0] == kNoDropPoint || position[1] == kNoDropPoint; }
    void setNoDropPoint() { position[0] = position[1] = kNoDropPoint; }
};
