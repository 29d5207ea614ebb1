/*
 * Compares types by address first and then by name, so equal types from different libraries match.
 */
#include <rasterine/Any.h>

#include <cstring>

namespace Rasterine::Private {

Any::Placeholder::~Placeholder() = default;

bool Any::sameTypeName(const std::type_info& a, const std::type_info& b)
{
    return &a == &b || std::strcmp(a.name(), b.name()) == 0;
}

} // namespace Rasterine::Private
