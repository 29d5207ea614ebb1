#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QVDocument;
class QVFootage;
class WGTextField;

/// The read-only summary at the foot of a footage item's media tab: what
/// its file is (name, format, codec, depth, colour space, duration, frame
/// rate and size, sound, size on disk, dates and location). "--" stands
/// for what the file cannot tell, a missing file included.
class QV_EXPORT QVFileSummaryController : public QVViewController {
public:
    /// Loads the nib "FileSummary" and fills the fields.
    QVFileSummaryController(QVChannelBase* channel, YNBuildContext* context);
    ~QVFileSummaryController() override;

    void update() override;
    void setChannelValue() {}
    void enable() override {}
    void disable() override {}
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// The document of the scene of the object owning the channel.
    QVDocument* document() const;

    /// The fields in order, with their labels' keys and their texts.
    std::vector<std::pair<std::string, std::string>> fields() const;

    // ---- texts ----
    /// "hh:mm:ss.t" after rounding to tenths; hours in full, at least two
    /// digits.
    static std::string secondsToHHMMSS(double seconds);
    static std::string fileSizeAsString(double bytes);
    /// "--" for 0.
    static std::string dataRateAsString(double bytesPerSecond);
    /// In the calendar format of "NSShortTimeDateFormatString", the system
    /// time zone and the user's locale.
    static std::string dateAsString(double secondsSince1970);

    /// Outlets of the nib.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGTextField> _fileNameTextField, _formatTextField, _encodraTextField, _depthTextField,
        _colorSpaceTextField, _durationTextField, _frameRateTextField, _frameSizeTextField, _audioSampleRateTextField,
        _audioBitDepthTextField, _audioFormatTextField, _fileSizeTextField, _createdTextField, _modifiedTextField,
        _filePathTextField;

private:
    QVFootage* footage() const;
};

/// Registers the nib "FileSummary".
QV_EXPORT void QVRegisterFileSummaryNib();
