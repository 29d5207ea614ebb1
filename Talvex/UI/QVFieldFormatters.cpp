/*
 * Adapts the time and number formatters to the interface of the kit's text fields. Typed text
 * passes a character check first, then the formatter's own reading, then a test of the result;
 * value is written only at the end, so refused text leaves it unchanged.
 */
#include <Talvex/UI/QVFieldFormatters.h>

#include <Talvex/UI/QVNumberFormatter.h>
#include <Talvex/UI/QVTimecodeFormatter.h>

#include <cmath>
#include <optional>

QVTimecodeFieldFormatter::QVTimecodeFieldFormatter(std::shared_ptr<QVTimecodeFormatter> formatter)
    : _formatter(std::move(formatter))
{
}

QVTimecodeFieldFormatter::~QVTimecodeFieldFormatter() = default;

// Checks characters, not their order: "1:-2" passes, "::" fails for want of a digit, and "1e5"
// fails at the letter.
bool QVTimecodeFieldFormatter::looksLikeTime(const std::string& text)
{
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ':' && c != ';' && c != '.' && c != ',' && c != '+' && c != '-' && c != '=' && c != ' ')
            return false;
    }
    return digit;
}

std::string QVTimecodeFieldFormatter::stringForValue(double value) const
{
    return _formatter->stringForObjectValue(value).value_or(std::string());
}

bool QVTimecodeFieldFormatter::valueForString(const std::string& text, double& value) const
{
    if (!looksLikeTime(text))
        return false;
    std::optional<double> read;
    _formatter->resetWasDelta();
    // Both limits are allowed values: with limits of 0 and 100, 100 is taken and 101 refused.
    if (!_formatter->getObjectValue(read, text, nullptr) || !read || !std::isfinite(*read) ||
        *read < _formatter->minimum() || *read > _formatter->maximum())
        return false;
    value = *read;
    return true;
}

QVNumberFieldFormatter::QVNumberFieldFormatter(std::shared_ptr<QVNumberFormatter> formatter)
    : _formatter(std::move(formatter))
{
}

QVNumberFieldFormatter::~QVNumberFieldFormatter() = default;

std::string QVNumberFieldFormatter::stringForValue(double value) const { return _formatter->stringForObjectValue(value); }

bool QVNumberFieldFormatter::valueForString(const std::string& text, double& value) const
{
    if (!_formatter->isPartialStringValid(text, nullptr, nullptr))
        return false;
    std::optional<double> read;
    // Unlike the time field, this makes no range test of its own and relies on the formatter for
    // bounds.
    if (!_formatter->getObjectValue(read, text, nullptr) || !read || !std::isfinite(*read))
        return false;
    value = *read;
    return true;
}
