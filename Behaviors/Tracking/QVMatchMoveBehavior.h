#pragma once

#include "QVChannelTrackFolder.h"
#include "QVTransformationTrackerBehavior.h"

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>

#include <array>
#include <atomic>

class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelRotation3D;
class QVChannelScale3D;
class QVMatchMoveCurveNode;
class QVTrack;
class QVTransformNode;
struct KWScope;

/// Match Move: makes its object follow another object of the scene (its
/// transform relative to a reference moment), or tracked points (position,
/// rotation and scale from an anchor and a rotation-scale track, or the four
/// corners of a layer from four tracks). The points come from a tracking
/// behaviour chosen as source, or from the own Tracewise tracker, whose six
/// tracks are placed on the object when the source is a moving image layer.
///
/// The reference matrix (the object's parent space into the source's space
/// at the reference moment) is read by the solves on render threads and
/// written on the main thread, always under the matrix lock.
class BH_EXPORT QVMatchMoveBehavior : public QVTransformationTrackerBehavior, public QVTrackFolderRoles {
public:
    static constexpr std::uint32_t kTransformID = 1400;
    static constexpr std::uint32_t kAnchorIndexID = 1401;
    static constexpr std::uint32_t kRotationScaleIndexID = 1402;
    static constexpr std::uint32_t kTopLeftIndexID = 1403;
    static constexpr std::uint32_t kTopRightIndexID = 1404;
    static constexpr std::uint32_t kBottomRightIndexID = 1405;
    static constexpr std::uint32_t kBottomLeftIndexID = 1406;
    static constexpr std::uint32_t kDestTopLeftID = 1407;
    static constexpr std::uint32_t kDestPositionID = 1411;
    static constexpr std::uint32_t kSrcPositionID = 1412;
    static constexpr std::uint32_t kSrcScaleID = 1413;
    static constexpr std::uint32_t kSrcRotationID = 1414;
    static constexpr std::uint32_t kCornerBaseValidID = 1415;
    static constexpr std::uint32_t kWorkingTopLeftID = 1416;
    static constexpr std::uint32_t kCornerOffsetsID = 1420;
    static constexpr std::uint32_t kDestHadFourCornersID = 1421;

    /// Track roles by index of the own tracker and of the index channels.
    enum Role { kAnchor = 0, kRotationScale, kTopLeft, kTopRight, kBottomRight, kBottomLeft };

    QVMatchMoveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVMatchMoveBehavior(const QVMatchMoveBehavior& other, std::uint32_t copyFlags);
    ~QVMatchMoveBehavior() override;
    /// std::bad_cast unless `other` is a Match Move.
    QVMatchMoveBehavior& operator=(const QVBehavior& other) override;

    /// Any transform node outside a 360° group.
    bool canAddToSceneNode(QVSceneNode* node) override;
    void didAddToNode(QVSceneNode* node) override;
    /// Restores an element's corners first.
    void willRemove() override;
    /// Restores an element's corners and its four-corner switch.
    void reset() override;
    bool canReferenceBehavior(const QVObjectManipulator* object) override;
    /// The motion folders of the referenced tracker's source image and its
    /// transform ancestors, then those of the referenced object's node and
    /// its ancestors.
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    void notify(unsigned int flags) override;
    QVClassicTracker* getAssociatedTracker() override;
    void updateTrackerFlags() override;
    void didSetTrackerSource() override;
    double solveNode(QVChannel* channel, const CMTime& t, double first, double value) override;
    void solveNode(QVChannel* channel, QVCurveNodeParam& param) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    // --- Added operations, in slot order --------------------------------------------------

    void sceneDidChange() override;
    void didFinishLoadingIntoScene() override;
    virtual double solveNodeFromTracks(QVChannel* channel, const CMTime& t, double first, double value);
    virtual double solveNodeFromObject(QVChannel* channel, const CMTime& t, double first, double value);
    virtual void didSetApplyToChannel();

    // --- Non-virtual members --------------------------------------------------------------

    /// The tracker of `object` (a tracker behaviour's Tracewise tracker, a
    /// Match Move Position's or a shape Track Points behaviour's), null for
    /// another behaviour; the own Tracewise tracker for null or a non-behaviour.
    QVClassicTracker* getAssociatedTracker(QVObjectManipulator* object);
    bool findValidTrackerSource();
    bool checkForRecursion(const QVObjectManipulator* object);
    void updateStringRefTable(QVClassicTracker* tracker);
    void didSetMatchMoveTransform();
    /// Places the own track 0 (1) again on the object's centre (the middle
    /// of its right edge), in the source's space.
    void didResetAnchorPointTrack() override;
    void didResetRotationScaleTrack() override;

    QVTrack* getRoleTrack(Role role);
    QVChannelPosition3D* getRoleTrackResult(Role role);
    /// The role tracks (the anchor-point and rotation-scale ones as folders
    /// below) and the role tracks' result channels, by the rule of
    /// getRoleTrack.
    QVTrack* getTopLeftTrack() { return getRoleTrack(kTopLeft); }
    QVTrack* getTopRightTrack() { return getRoleTrack(kTopRight); }
    QVTrack* getBottomRightTrack() { return getRoleTrack(kBottomRight); }
    QVTrack* getBottomLeftTrack() { return getRoleTrack(kBottomLeft); }
    QVChannelPosition3D* getAnchorPointTrackResult() { return getRoleTrackResult(kAnchor); }
    QVChannelPosition3D* getRotationScaleTrackResult() { return getRoleTrackResult(kRotationScale); }
    QVChannelPosition3D* getTopLeftTrackResult() { return getRoleTrackResult(kTopLeft); }
    QVChannelPosition3D* getTopRightTrackResult() { return getRoleTrackResult(kTopRight); }
    QVChannelPosition3D* getBottomRightTrackResult() { return getRoleTrackResult(kBottomRight); }
    QVChannelPosition3D* getBottomLeftTrackResult() { return getRoleTrackResult(kBottomLeft); }
    /// Whether the object, when a group, was flat at the last check.
    bool isFlat() const { return _flat.load(); }
    /// The folders of the anchor-point and rotation-scale role tracks (a
    /// reset of either places it again).
    QVChannelFolder* getAnchorPointTrack() override;
    QVChannelFolder* getRotationScaleTrack() override;
    /// The type channel of the last Match Move reached through the sources.
    QVChannelEnum* getTrackerType();
    bool hasTrackers();
    bool displayTrackers();

    QVChannelEnum* getTransformChannel() const { return _transform; }
    QVChannelEnum* getRoleIndexChannel(Role role) const { return _roleIndex[std::size_t(role)]; }
    QVChannelPosition3D* getDestPositionChannel() const { return _destPosition; }
    QVChannelPosition3D* getSrcPositionChannel() const { return _srcPosition; }
    QVChannelRotation3D* getSrcRotationChannel() const { return _srcRotation; }
    QVChannelScale3D* getSrcScaleChannel() const { return _srcScale; }
    QVChannelBool* getCornerBaseValidChannel() const { return _cornerBaseValid; }
    QVChannelBool* getCornerOffsetsChannel() const { return _cornerOffsets; }
    QVChannelBool* getDestHadFourCornersChannel() const { return _destHadFourCorners; }
    /// By four-corner index (0 bottom left, 1 bottom right, 2 top right, 3 top left).
    QVChannelPosition* getDestCorner(int corner) const;
    QVChannelPosition* getWorkingCorner(int corner) const;
    KWMatrix44Tmpl<double> getMatrix() const;
    void setMatrix(const KWMatrix44Tmpl<double>& matrix);
    const std::array<QVMatchMoveCurveNode*, 8>& getMatchMoveCurveNodes() const { return _nodes; }

private:
    void makeChannels();
    void bindChannels();
    void acceptSources();
    void restoreCorners();
    QVTransformNode* sourceTransform(QVClassicTracker* tracker);
    bool usableTracks(QVClassicTracker* tracker) const;
    double previousValue(QVChannel* channel, const CMTime& t);
    void placeRoleTrack(int index, bool rightEdge);

    QVChannelEnum* _transform = nullptr;
    std::array<QVChannelEnum*, 6> _roleIndex{};
    std::array<QVChannelPosition*, 4> _destCorners{};    // top left, top right, bottom right, bottom left
    std::array<QVChannelPosition*, 4> _workingCorners{}; // the same order
    QVChannelBool* _cornerBaseValid = nullptr;
    QVChannelBool* _cornerOffsets = nullptr;
    QVChannelPosition3D* _destPosition = nullptr;
    QVChannelBool* _destHadFourCorners = nullptr;
    QVChannelPosition3D* _srcPosition = nullptr;
    QVChannelRotation3D* _srcRotation = nullptr;
    QVChannelScale3D* _srcScale = nullptr;
    KWMatrix44Tmpl<double> _matrix;
    mutable KWMutex _matrixLock;
    std::array<QVMatchMoveCurveNode*, 8> _nodes{};
    std::atomic<bool> _flat{true};
};
