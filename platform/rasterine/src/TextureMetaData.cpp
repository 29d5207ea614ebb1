/*
 * Instantiates the metadata map here for its key and lock types.
 */
#include <rasterine/TextureMetaData.h>

namespace Rasterine::Private {

template class AnyMap_Template<TextureMetaDataKey, KWSpinLock>;

} // namespace Rasterine::Private
