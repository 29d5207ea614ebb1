#pragma once

#include <paneline/PanelineExport.h>

#include <widgetry/WGTextField.h>

#include <limits>
#include <memory>
#include <string>

/// The number fields of the inspector: a value in model units shown times a
/// display scale with a number of fraction digits and a unit suffix; a
/// typed text (the suffix may be left out) is read back, divided by the
/// scale and held to the minimum and maximum.
class PN_EXPORT QVInspNumberFormatter : public WGFormatter {
public:
    QVInspNumberFormatter() = default;
    /// A formatter with its suffix, limits (model units) and fraction digits.
    static std::shared_ptr<QVInspNumberFormatter> formatterWithSuffix(std::string suffix, double minimum,
                                                                      double maximum, int digits);

    std::string stringForValue(double value) const override;
    bool valueForString(const std::string& text, double& value) const override;

    void setSuffix(std::string suffix) { _suffix = std::move(suffix); }
    const std::string& suffix() const { return _suffix; }
    void setDigits(int digits) { _digits = digits; }
    int digits() const { return _digits; }
    void setScale(double scale) { _scale = scale; }
    double scale() const { return _scale; }
    /// Taken from values (model units) before they are scaled for display.
    void setOffset(double offset) { _offset = offset; }
    double offset() const { return _offset; }
    /// Limits in model units.
    void setMinimum(double minimum) { _min = minimum; }
    void setMaximum(double maximum) { _max = maximum; }
    double minimum() const { return _min; }
    double maximum() const { return _max; }

private:
    std::string _suffix;
    int _digits = 2;
    double _scale = 1;
    double _offset = 0;
    double _min = -std::numeric_limits<double>::infinity();
    double _max = std::numeric_limits<double>::infinity();
};

/// Decibel fields: an amplitude shown as 20·log10 of it, "-inf" for 0.
class PN_EXPORT QVDecibelFormatter : public QVInspNumberFormatter {
public:
    QVDecibelFormatter();
    std::string stringForValue(double value) const override;
    bool valueForString(const std::string& text, double& value) const override;
};
