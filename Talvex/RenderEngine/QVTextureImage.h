#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWImage.h>

#include <memory>

class RSTexture;

/// A rendered image that lives in a GL texture (a render result of image
/// type 2). It holds the texture object; the pixels stay on the graphics
/// device, so `toBitmap` answers null.
class QV_EXPORT QVTextureImage : public KWImage {
public:
    QVTextureImage(std::shared_ptr<RSTexture> texture, const KWColorSpaceHandle& space, bool premultiplied = true);
    ~QVTextureImage() override;

    int getWidth() const override;
    int getHeight() const override;
    KWImageAttributes getAttributes() const override;
    std::size_t getSize() const override;
    bool isPremultiplied() const override { return _premultiplied; }
    void dumpImage(std::ostream& out) const override;
    std::shared_ptr<KWBitmap> toBitmap() override;

    const std::shared_ptr<RSTexture>& getTexture() const { return _texture; }

private:
    std::shared_ptr<RSTexture> _texture;
    bool _premultiplied;
};
