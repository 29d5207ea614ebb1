// Reads any bytes as an XML property list. What reads must write (unless it
// holds something the format cannot carry), read back, and write again to
// the same bytes.

#include <runtime/PropertyList.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    rt::PropertyList value;
    std::string error;
    if (!rt::PropertyList::readXML(xml, value, &error)) {
        plexafuzz::check(!error.empty(), "a refused property list says why");
        return 0;
    }
    std::string written;
    if (!rt::PropertyList::writeXML(value, written, &error))
        return 0;

    rt::PropertyList reread;
    plexafuzz::check(rt::PropertyList::readXML(written, reread, &error), "a written property list reads back");
    std::string rewritten;
    plexafuzz::check(rt::PropertyList::writeXML(reread, rewritten, &error), "what was read back writes");
    plexafuzz::check(rewritten == written, "writing what was read back gives the same bytes");
    return 0;
}
