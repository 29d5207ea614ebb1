/*
 * Builds, converts and compares values that carry one kind tag and a separate field for each
 * kind's payload. The static builders set the tag together with its matching field and leave the
 * other fields at their defaults, so the conversions and the comparison switch on the tag to pick
 * the field to read. Arrays and dictionaries start empty and are filled afterwards through append
 * and set, which leave the tag as it is.
 */
#include <Talvex/RenderEngine/Host/QVXValue.h>

#include <utility>

QVXValue QVXValue::boolean(bool value)
{
    QVXValue v;
    v._kind = Kind::boolean;
    v._bool = value;
    return v;
}

QVXValue QVXValue::integer(std::int64_t value)
{
    QVXValue v;
    v._kind = Kind::integer;
    v._integer = value;
    return v;
}

QVXValue QVXValue::unsignedInteger(std::uint64_t value)
{
    QVXValue v;
    v._kind = Kind::unsignedInteger;
    v._unsigned = value;
    return v;
}

QVXValue QVXValue::real(double value)
{
    QVXValue v;
    v._kind = Kind::real;
    v._real = value;
    return v;
}

QVXValue QVXValue::string(std::string value)
{
    QVXValue v;
    v._kind = Kind::string;
    v._string = std::move(value);
    return v;
}

QVXValue QVXValue::color(double red, double green, double blue, double alpha)
{
    QVXValue v;
    v._kind = Kind::color;
    v._color = Color{red, green, blue, alpha};
    return v;
}

QVXValue QVXValue::array()
{
    QVXValue v;
    v._kind = Kind::array;
    return v;
}

QVXValue QVXValue::dictionary()
{
    QVXValue v;
    v._kind = Kind::dictionary;
    return v;
}

bool QVXValue::isNumber() const
{
    return _kind == Kind::boolean || _kind == Kind::integer || _kind == Kind::unsignedInteger || _kind == Kind::real;
}

std::int64_t QVXValue::asInteger() const
{
    switch (_kind) {
    case Kind::boolean:
        return _bool ? 1 : 0;
    case Kind::integer:
        return _integer;
    case Kind::unsignedInteger:
        return static_cast<std::int64_t>(_unsigned);
    case Kind::real:
        // The bounds lie just inside the signed 64-bit range, because converting a double beyond
        // it is undefined. NaN fails both comparisons and gives 0, as 1e19 does; -2.7 gives -2.
        return _real >= -9.2e18 && _real <= 9.2e18 ? static_cast<std::int64_t>(_real) : 0;
    default:
        return 0;
    }
}

std::uint64_t QVXValue::asUnsigned() const
{
    switch (_kind) {
    case Kind::unsignedInteger:
        return _unsigned;
    case Kind::real:
        // A real below zero goes through asInteger and wraps: -3.5 becomes -3, then 2^64 - 3. One
        // above 1.8e19 ends as 0, since asInteger turns it down too.
        return _real >= 0 && _real <= 1.8e19 ? static_cast<std::uint64_t>(_real)
                                             : static_cast<std::uint64_t>(asInteger());
    default:
        return static_cast<std::uint64_t>(asInteger());
    }
}

double QVXValue::asDouble() const
{
    switch (_kind) {
    case Kind::boolean:
        return _bool ? 1.0 : 0.0;
    case Kind::integer:
        return static_cast<double>(_integer);
    case Kind::unsignedInteger:
        return static_cast<double>(_unsigned);
    case Kind::real:
        return _real;
    default:
        return 0.0;
    }
}

void QVXValue::append(QVXValue value)
{
    _items.push_back(std::move(value));
}

void QVXValue::set(const std::string& key, QVXValue value)
{
    // A replaced entry keeps its place, so the order stays that of first insertion.
    for (Entry& entry : _entries)
        if (entry.key == key) {
            entry.value = std::move(value);
            return;
        }
    _entries.push_back(Entry{key, std::move(value)});
}

const QVXValue* QVXValue::find(const std::string& key) const
{
    // The result points into the vector of entries: a later set that adds a key may move them and
    // leave the pointer dangling.
    for (const Entry& entry : _entries)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

bool QVXValue::operator==(const QVXValue& other) const
{
    // Kinds are not converted for the comparison: integer 1 and real 1.0 differ, though asDouble
    // gives 1.0 for both.
    if (_kind != other._kind)
        return false;
    switch (_kind) {
    case Kind::none:
        return true;
    case Kind::boolean:
        return _bool == other._bool;
    case Kind::integer:
        return _integer == other._integer;
    case Kind::unsignedInteger:
        return _unsigned == other._unsigned;
    case Kind::real:
        return _real == other._real;
    case Kind::string:
        return _string == other._string;
    case Kind::color:
        return _color.red == other._color.red && _color.green == other._color.green &&
               _color.blue == other._color.blue && _color.alpha == other._color.alpha;
    case Kind::array:
        return _items == other._items;
    case Kind::dictionary:
        if (_entries.size() != other._entries.size())
            return false;
        // Entries are compared by position, so the same keys added in another order make unequal
        // dictionaries.
        for (std::size_t i = 0; i < _entries.size(); ++i)
            if (_entries[i].key != other._entries[i].key || _entries[i].value != other._entries[i].value)
                return false;
        return true;
    }
    return false;
}
