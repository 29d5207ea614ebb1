#pragma once

#include "QVTrackerBehavior.h"

struct KWScope;

/// Analyze Motion: records the motion of its own image layer's footage as
/// the tracks of its trackers and changes nothing else; other tracking
/// behaviours take it as their source. The one tracking behaviour whose
/// tracks the user may delete; it cannot be baked.
///
/// In the project file it writes "lastTrackID" before its channels, so that
/// a reader can make the (possibly gapped) tracks before their channels are
/// read into them; files of earlier versions give "numberOfTracks".
class BH_EXPORT QVAnalyseMotionBehavior : public QVTrackerBehavior {
public:
    /// Placeholder tracks made while reading stop here: a file that names
    /// more asks for more memory than any real analysis has tracks.
    static constexpr std::int32_t kMaxPlaceholderTracks = 4096;

    QVAnalyseMotionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAnalyseMotionBehavior(const QVAnalyseMotionBehavior& other, std::uint32_t copyFlags);
    ~QVAnalyseMotionBehavior() override;
    /// std::bad_cast unless `other` is an Analyze Motion behaviour.
    QVAnalyseMotionBehavior& operator=(const QVBehavior& other) override;

    void didAddToNode(QVSceneNode* node) override;
    bool canBake() override;
    /// Enables every track.
    void reset() override;
    /// An image layer of a scene that lasts longer than one frame.
    bool canAddToSceneNode(QVSceneNode* node) override;
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool canRemoveTracks() override;

    std::int32_t getExpectedLastTrackID() const { return _expectedLastTrackID; }

    /// Adds `count` placeholder tracks (status 6) to `tracker`, at most up to
    /// kMaxPlaceholderTracks tracks in all (shared with the stabilisers).
    static void addPlaceholderTracks(QVClassicTracker& tracker, std::int64_t count);
    /// The placeholder reading shared with the stabilisers: "lastTrackID"
    /// and "numberOfTracks" of the scope `scope`.
    static void parseTrackCount(KWSerializerReadStream& stream, KWStreamElement& element, const KWScope* scope,
                                QVClassicTracker& tracker, std::int32_t& expected);
    static void writeTrackCount(KWSerializerWriteStream& stream, QVClassicTracker* tracker);
    static const KWScope* scope();

private:
    std::int32_t _expectedLastTrackID = -1;
};
