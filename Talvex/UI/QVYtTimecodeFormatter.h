#pragma once

#include <Talvex/UI/QVTimecodeFormatterToo.h>

class QVDocument;

/// The time display's formatter: points in time shown as timecode count
/// from the project's start timecode.
class QV_EXPORT QVYtTimecodeFormatter : public QVTimecodeFormatterToo {
public:
    using QVTimecodeFormatterToo::QVTimecodeFormatterToo;

    QVDocument* document() const { return _pDocument; }
    /// Not owned.
    void setDocument(QVDocument* document) { _pDocument = document; }

    /// The base text, except that in timecode format a point in time of a
    /// formatter with a document is moved on by the project's start
    /// timecode (a frame count) first.
    std::string stringForObjectValue(const std::optional<WGVideoTimecode>& value) const override;
    /// Reads text as the display shows it: where the display adds the start
    /// timecode, reading takes it off again (bounds and relative entries
    /// counted the same way), so typing back what is shown gives that time.
    bool getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                        std::string* errorDescription) override;

private:
    /// The start timecode's time on a grid of frameDuration, or null when
    /// the display adds none.
    std::optional<CMTime> startOffset(const CMTime& frameDuration) const;
    QVDocument* _pDocument = nullptr;
};
