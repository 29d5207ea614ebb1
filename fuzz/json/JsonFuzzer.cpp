// Parses any bytes as JSON and walks whatever value results through every
// accessor.

#include <runtime/Json.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Recurses once per nesting level with no bound of its own, so the depth limit given to the parser
// is what bounds the stack here.
void walk(const rt::Json& value)
{
    // Called whatever the type is, so each accessor also meets values of the wrong kind; the
    // results are dropped.
    value.asBool();
    value.asNumber();
    value.asInteger();
    value.asString();
    value.isInteger();
    switch (value.type()) {
    case rt::Json::Type::Array:
        for (std::size_t i = 0; i < value.size(); ++i)
            walk(value.at(i));
        break;
    case rt::Json::Type::Object:
        plexafuzz::check(value.keys().size() == value.size(), "an object has one key per member");
        for (const std::string& key : value.keys()) {
            const rt::Json* member = value.find(key);
            plexafuzz::check(member != nullptr, "every key of an object finds its member");
            walk(*member);
        }
        break;
    // Null, booleans, numbers and strings all land here.
    default: plexafuzz::check(value.size() == 0, "a scalar has no members"); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rt::Json value;
    std::string error;
    if (rt::Json::parse(text, value, error)) {
        walk(value);
    } else {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        plexafuzz::check(error.rfind("line ", 0) == 0, "a parse error names its line");
        plexafuzz::check(value.isNull(), "a failed parse leaves its output untouched");
    }
    // Tight limits take the paths that refuse deep or long input.
    rt::Json::Limits tight;
    tight.maxDepth = 4;
    // A 300-byte text that parsed above is refused here for its length, whatever its depth.
    tight.maxBytes = 256;
    // A separate value keeps the first parse's result out of this one.
    rt::Json limited;
    if (rt::Json::parse(text, limited, error, tight))
        walk(limited);
    return 0;
}
