#pragma once

#include <pictora/PictoraExport.h>

#include <nimbrel/core/NBObject.h>

#include <memory>

/// Keeps an image (a texture, a bitmap, anything shared) alive for as long
/// as a graph object holds this reference: give `storage()` to
/// `NBBitmap::SetStorage` and the image lives as long as the bitmap.
class PC_EXPORT RSNBImageRef : public NBObject {
public:
    explicit RSNBImageRef(std::shared_ptr<void> image) : _image(std::move(image)) {}
    ~RSNBImageRef() override;

    const std::shared_ptr<void>& getImage() const { return _image; }
    /// A storage owner holding a reference to this object.
    std::shared_ptr<void> storage();

private:
    std::shared_ptr<void> _image;
};
