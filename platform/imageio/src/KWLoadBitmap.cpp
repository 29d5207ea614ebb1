#include <imageio/KWLoadBitmap.h>

#include <imageio/KWImageIO.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <cstdio>
#include <vector>

std::shared_ptr<KWBitmap> KWLoadBitmap(const KWURL& url)
{
    const std::string path = url.getPath().toUTF8();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        KW_THROW(KWIOException, KWString::fromUTF8("cannot open " + path));
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (KWImageIO::isPNG(head, n))
        return KWImageIO::readPNG(url);
    KW_THROW(KWIOException, KWString::fromUTF8("not an image file this reader knows: " + path));
}
