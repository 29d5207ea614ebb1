/*
 * Reads the file a URL points to and decodes it under the default image limits.
 */
#include <imageio/KWLoadBitmap.h>

#include <imageio/KWImageReader.h>

std::shared_ptr<KWBitmap> KWLoadBitmap(const KWURL& url)
{
    const KWImageLimits limits;
    const std::vector<unsigned char> bytes = KWImageReader::readFile(url.getPath().toUTF8(), limits);
    return KWImageReader::decode(bytes.data(), bytes.size(), limits);
}
