#pragma once

// The interface's number formatters as the widget kit's fields see them:
// a field shows a value through stringForValue and takes typed text back
// through valueForString, refusing what the formatter cannot read.

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTextField.h>

#include <memory>
#include <string>

class QVNumberFormatter;
class QVTimecodeFormatter;

/// A time field: frame counts, timecodes or seconds through a timecode
/// formatter; text that cannot be a time, reads as no finite number or lies
/// outside the formatter's limits is refused.
class QV_EXPORT QVTimecodeFieldFormatter : public WGFormatter {
public:
    explicit QVTimecodeFieldFormatter(std::shared_ptr<QVTimecodeFormatter> formatter);
    ~QVTimecodeFieldFormatter() override;
    QVTimecodeFormatter& formatter() const { return *_formatter; }
    std::string stringForValue(double value) const override;
    bool valueForString(const std::string& text, double& value) const override;
    /// Whether text can be a frame count, a timecode or seconds, absolute
    /// or relative: digits with separators and signs, at least one digit.
    static bool looksLikeTime(const std::string& text);

private:
    std::shared_ptr<QVTimecodeFormatter> _formatter;
};

/// A number field through a number formatter (its format, bounds and the
/// characters it lets through).
class QV_EXPORT QVNumberFieldFormatter : public WGFormatter {
public:
    explicit QVNumberFieldFormatter(std::shared_ptr<QVNumberFormatter> formatter);
    ~QVNumberFieldFormatter() override;
    QVNumberFormatter& formatter() const { return *_formatter; }
    std::string stringForValue(double value) const override;
    bool valueForString(const std::string& text, double& value) const override;

private:
    std::shared_ptr<QVNumberFormatter> _formatter;
};
