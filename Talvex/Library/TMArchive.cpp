/*
 * Holds a flat table of typed values and turns it into JSON text and back. The setters fill the
 * table and text() writes it out; read() replaces it with what the given text holds, after which
 * the getters look keys up. Each value carries its kind, and a getter asked for another kind
 * answers as if the key were absent, so callers need no separate type check.
 */
#include <Talvex/Library/TMArchive.h>

#include <runtime/Json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

void tmAppendJSONString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(u));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

void TMArchive::setString(const std::string& key, const std::string& value)
{
    Value v;
    v.kind = Value::Kind::String;
    v.text = value;
    _values[key] = std::move(v);
}

void TMArchive::setNumber(const std::string& key, double value)
{
    Value v;
    v.kind = Value::Kind::Number;
    // JSON has no form for infinity or NaN, so those are stored as 0.
    v.number = std::isfinite(value) ? value : 0.0;
    _values[key] = std::move(v);
}

void TMArchive::setBool(const std::string& key, bool value)
{
    Value v;
    v.kind = Value::Kind::Bool;
    v.truth = value;
    _values[key] = std::move(v);
}

std::string TMArchive::text() const
{
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : _values) {
        if (!first)
            out += ',';
        first = false;
        tmAppendJSONString(out, key);
        out += ':';
        switch (value.kind) {
        case Value::Kind::String:
            tmAppendJSONString(out, value.text);
            break;
        case Value::Kind::Number: {
            char number[32];
            // Seventeen significant digits bring the same double back; 0.1 is written as
            // 0.10000000000000001.
            std::snprintf(number, sizeof number, "%.17g", value.number);
            out += number;
            break;
        }
        case Value::Kind::Bool:
            out += value.truth ? "true" : "false";
            break;
        }
    }
    out += '}';
    return out;
}

bool TMArchive::read(std::string_view data)
{
    // Cleared first, so a refused text leaves an empty archive and not the earlier values.
    _values.clear();
    if (data.empty() || data.size() > kMaxBytes)
        return false;
    rt::Json::Limits limits;
    limits.maxDepth = 1;
    limits.maxBytes = kMaxBytes;
    rt::Json json;
    std::string error;
    if (!rt::Json::parse(data, json, error, limits) || !json.isObject())
        return false;
    for (const std::string& key : json.keys()) {
        const rt::Json* member = json.find(key);
        Value v;
        if (member->isString()) {
            v.kind = Value::Kind::String;
            v.text = member->asString();
        } else if (member->isNumber()) {
            v.kind = Value::Kind::Number;
            v.number = member->asNumber();
        } else if (member->isBool()) {
            v.kind = Value::Kind::Bool;
            v.truth = member->asBool();
        } else {
            // A null member, for one, is passed over without failing the whole read.
            continue;
        }
        _values[key] = std::move(v);
    }
    return true;
}

std::string TMArchive::string(const std::string& key) const
{
    const auto it = _values.find(key);
    return it != _values.end() && it->second.kind == Value::Kind::String ? it->second.text : std::string();
}

std::optional<double> TMArchive::number(const std::string& key) const
{
    const auto it = _values.find(key);
    if (it == _values.end() || it->second.kind != Value::Kind::Number)
        return std::nullopt;
    return it->second.number;
}

std::int64_t TMArchive::integer(const std::string& key) const
{
    const std::optional<double> value = number(key);
    if (!value || !std::isfinite(*value))
        return 0;
    // Clamped before the cast, since converting a double outside the integer's range is undefined.
    // 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647; the result always fits 32 bits.
    const double limit = double(std::numeric_limits<std::int32_t>::max());
    return std::int64_t(std::clamp(std::trunc(*value), -limit, limit));
}

bool TMArchive::boolean(const std::string& key) const
{
    const auto it = _values.find(key);
    return it != _values.end() && it->second.kind == Value::Kind::Bool && it->second.truth;
}
