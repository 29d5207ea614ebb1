/*
 * Converts a system color into the color space whose cache ID is the template argument, and stores
 * the resulting components. The operator is defined here and instantiated for IDs 0 to 10.
 */
#include <kernwell/KWManagedColorTemplate.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

template <int ID>
KWManagedColorTemplate<ID>& KWManagedColorTemplate<ID>::operator=(const KWColor& systemColor)
{
    // Working on a copy leaves the caller's const color untouched by getRGBA.
    const KWColor color(systemColor);
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(ID);
    color.getRGBA(space, red, green, blue, alpha);
    return *this;
}

template class KWManagedColorTemplate<0>;
template class KWManagedColorTemplate<1>;
template class KWManagedColorTemplate<2>;
template class KWManagedColorTemplate<3>;
template class KWManagedColorTemplate<4>;
template class KWManagedColorTemplate<5>;
template class KWManagedColorTemplate<6>;
template class KWManagedColorTemplate<7>;
template class KWManagedColorTemplate<8>;
template class KWManagedColorTemplate<9>;
template class KWManagedColorTemplate<10>;
