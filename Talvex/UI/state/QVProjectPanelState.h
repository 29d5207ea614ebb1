#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

/// How a document's project panel looks: the columns and kinds of rows of its
/// layers list and the row heights, and the columns and row height of its
/// media list.
///
/// A new state takes the user's last choices from the preference store, and
/// every setter writes the preference before the field, so new documents
/// start from the last choice. Reading a project sets the fields only: the
/// preferences stay as they are.
class QV_EXPORT QVProjectPanelState : public KWSerializer {
public:
    /// Every field from the preference of the same meaning.
    QVProjectPanelState();
    QVProjectPanelState(const QVProjectPanelState& other);
    QVProjectPanelState& operator=(const QVProjectPanelState& other);
    ~QVProjectPanelState() override;
    bool getLayersPreviewColumn() const { return _layersPreviewColumn; }
    void setLayersPreviewColumn(bool value);
    bool getLayersOpacityColumn() const { return _layersOpacityColumn; }
    void setLayersOpacityColumn(bool value);
    bool getLayersBlendColumn() const { return _layersBlendColumn; }
    void setLayersBlendColumn(bool value);
    bool getDisplayMasks() const { return _displayMasks; }
    void setDisplayMasks(bool value);
    bool getDisplayBehaviors() const { return _displayBehaviors; }
    void setDisplayBehaviors(bool value);
    bool getDisplayEffects() const { return _displayEffects; }
    void setDisplayEffects(bool value);
    double getLayersVerticalZoom() const { return _layersVerticalZoom; }
    void setLayersVerticalZoom(double value);
    bool getMediaPreviewColumn() const { return _mediaPreviewColumn; }
    void setMediaPreviewColumn(bool value);
    bool getMediaTypeColumn() const { return _mediaTypeColumn; }
    void setMediaTypeColumn(bool value);
    bool getMediaDurationColumn() const { return _mediaDurationColumn; }
    void setMediaDurationColumn(bool value);
    bool getMediaInUseColumn() const { return _mediaInUseColumn; }
    void setMediaInUseColumn(bool value);
    bool getMediaFrameSizeColumn() const { return _mediaFrameSizeColumn; }
    void setMediaFrameSizeColumn(bool value);
    bool getMediaCompressorColumn() const { return _mediaCompressorColumn; }
    void setMediaCompressorColumn(bool value);
    bool getMediaDepthColumn() const { return _mediaDepthColumn; }
    void setMediaDepthColumn(bool value);
    bool getMediaFrameRateColumn() const { return _mediaFrameRateColumn; }
    void setMediaFrameRateColumn(bool value);
    bool getMediaDataRateColumn() const { return _mediaDataRateColumn; }
    void setMediaDataRateColumn(bool value);
    bool getMediaAudioRateColumn() const { return _mediaAudioRateColumn; }
    void setMediaAudioRateColumn(bool value);
    bool getMediaAudioFormatColumn() const { return _mediaAudioFormatColumn; }
    void setMediaAudioFormatColumn(bool value);
    bool getMediaFileSizeColumn() const { return _mediaFileSizeColumn; }
    void setMediaFileSizeColumn(bool value);
    bool getMediaFileCreatedColumn() const { return _mediaFileCreatedColumn; }
    void setMediaFileCreatedColumn(bool value);
    bool getMediaFileModifiedColumn() const { return _mediaFileModifiedColumn; }
    void setMediaFileModifiedColumn(bool value);
    double getMediaVerticalZoom() const { return _mediaVerticalZoom; }
    void setMediaVerticalZoom(double value);

    /// Starts "projectPanel" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The fields in order, booleans as 0 or 1, zooms as doubles.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Sets the field only (the preferences are left alone).
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    bool _layersPreviewColumn;
    bool _layersOpacityColumn;
    bool _layersBlendColumn;
    bool _displayMasks;
    bool _displayBehaviors;
    bool _displayEffects;
    double _layersVerticalZoom;
    bool _mediaPreviewColumn;
    bool _mediaTypeColumn;
    bool _mediaDurationColumn;
    bool _mediaInUseColumn;
    bool _mediaFrameSizeColumn;
    bool _mediaCompressorColumn;
    bool _mediaDepthColumn;
    bool _mediaFrameRateColumn;
    bool _mediaDataRateColumn;
    bool _mediaAudioRateColumn;
    bool _mediaAudioFormatColumn;
    bool _mediaFileSizeColumn;
    bool _mediaFileCreatedColumn;
    bool _mediaFileModifiedColumn;
    double _mediaVerticalZoom;
};
