#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cmtime/KWTimeRange.h>

#include <array>
#include <optional>

/// The saved state of a document's curve editor: automatic zoom, snapping,
/// whether the audio waveform is shown, the snapshot switch, and the view volume last shown (in
/// its stored form: x, top − height, width, height). The document creates, copies,
/// writes and reads it as the "curveeditor" element; the editor itself reads
/// and changes it.
class QV_EXPORT QVCurveEditorState : public KWSerializer {
public:
    QVCurveEditorState();
    QVCurveEditorState(const QVCurveEditorState& other);
    QVCurveEditorState& operator=(const QVCurveEditorState& other);
    ~QVCurveEditorState() override;

    bool getAutoZoom() const { return _autoZoom; }
    void setAutoZoom(bool on) { _autoZoom = on; }
    bool getSnapping() const { return _snapping; }
    void setSnapping(bool on) { _snapping = on; }
    /// Whether the selected set's curves keep a snapshot to compare with.
    bool getSnapshotChannels() const { return _snapshotChannels; }
    void setSnapshotChannels(bool on) { _snapshotChannels = on; }
    bool getDisplayAudioWaveform() const { return _displayAudioWaveform; }
    void setDisplayAudioWaveform(bool on) { _displayAudioWaveform = on; }
    /// (x, bottom, width, height) of the curve view; none until one was shown.
    using StoredVolume = std::array<double, 4>;
    const std::optional<StoredVolume>& getCurrentViewVolume() const { return _currentViewVolume; }
    void setCurrentViewVolume(const StoredVolume& volume) { _currentViewVolume = volume; }

    /// The time range the curves showed last (none until one was shown;
    /// older projects have none). Saved as "displayRangeStart" and
    /// "displayRangeDuration", only when there is one.
    const std::optional<KWTimeRange>& getDisplayRange() const { return _displayRange; }
    /// A range without a positive duration is not kept.
    void setDisplayRange(const KWTimeRange& range);
    /// Starts "curveeditor" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    bool _autoZoom = true;
    bool _snapping = false;
    bool _displayAudioWaveform = false;
    bool _snapshotChannels = false;
    std::optional<StoredVolume> _currentViewVolume;
    std::optional<KWTimeRange> _displayRange;
    KWTimeRange _readRange;
    unsigned _readRangeParts = 0;
    /// The parts read so far (all four make a volume).
    StoredVolume _readVolume{};
    unsigned _readVolumeParts = 0;
};
