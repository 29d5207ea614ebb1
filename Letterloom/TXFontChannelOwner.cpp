/*
 * Gives the font channel's owner interface its virtual destructor.
 */
#include <Letterloom/TXFontChannelOwner.h>

TXFontChannelOwner::~TXFontChannelOwner() = default;
