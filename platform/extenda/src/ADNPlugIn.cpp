#include <extenda/ADNPlugIn.h>

#include <algorithm>

bool ADNPlugIn::conformsTo(const std::string& protocol) const
{
    return std::find(protocols.begin(), protocols.end(), protocol) != protocols.end();
}

std::string ADNPlugIn::blockedLookupKey() const
{
    return uuid + " " + version;
}
