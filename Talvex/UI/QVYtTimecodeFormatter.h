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

private:
    QVDocument* _pDocument = nullptr;
};
