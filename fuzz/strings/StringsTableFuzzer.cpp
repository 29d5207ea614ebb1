// Parses any bytes as a strings table. Damage costs entries, never the
// reader; every warning names the source.

#include <runtime/Log.h>
#include <runtime/StringsTable.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rt::LogCapture log;
    const rt::StringsTable table = rt::StringsTable::parse(text, "fuzz.strings");
    plexafuzz::check(table.size() <= size / 6, "every entry takes at least 6 bytes (\"\"=\"\";)");
    for (const std::string& message : log.messages())
        plexafuzz::check(message.rfind("fuzz.strings:", 0) == 0, "a warning names the source and line");
    return 0;
}
