#pragma once

// Handle images at one and two pixels per point, as the kit's bundle holds
// them, drawn as textures in view pixels.

#include <handlewick/HandlewickExport.h>

#include <memory>
#include <string>
#include <vector>

/// A bundle of images: the kit's own (handlewickBundle) holds the shared
/// handle images, compiled into the library.
class HK_EXPORT HKBundle {
public:
    explicit HKBundle(std::string identifier) : _identifier(std::move(identifier)) {}
    virtual ~HKBundle();
    const std::string& identifier() const { return _identifier; }
    /// The PNG file of the asset name ("Shared_OSC_TransformScale_8x_Normal",
    /// "…@2x" for two pixels per point); empty when the bundle has none.
    virtual std::vector<unsigned char> assetData(const std::string& name) const;

private:
    std::string _identifier;
};

/// The kit's bundle.
HK_EXPORT const HKBundle* handlewickBundle();

/// An image with a 1x and (when the bundle has one) a 2x version, sized in
/// points. Drawing picks the version for the backing scale and keeps one GL
/// texture per version and context.
class HK_EXPORT HKMultiResTexture {
public:
    /// Unpremultiplied RGBA rows, bottom row first.
    struct Level {
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
    };
    HKMultiResTexture(Level at1x, Level at2x);
    ~HKMultiResTexture();
    HKMultiResTexture(const HKMultiResTexture&) = delete;
    HKMultiResTexture& operator=(const HKMultiResTexture&) = delete;

    /// The size in points (the 1x version's pixels).
    int width() const { return _levels[0].width; }
    int height() const { return _levels[0].height; }
    /// Half the width in points (where a centred image's middle is).
    double getHalfWidth() const { return _levels[0].width * 0.5; }
    bool hasLevel2x() const { return _levels[1].width > 0; }
    /// The version drawn at the backing scale (0 the 1x, 1 the 2x).
    int levelForBackingScale(double scale) const;
    const Level& level(int index) const { return _levels[index == 1 ? 1 : 0]; }

    /// Draws the image with its lower-left corner at (x, y) in view pixels,
    /// width() × height() points at the current backing scale, blended
    /// over what is there (one / one minus source alpha).
    void draw(double x, double y) const;
    /// The same, centred on (x, y).
    void drawCentred(double x, double y) const;
    /// The image stretched over the rectangle (view pixels, lower-left
    /// corner at x, y), the version for the current backing scale.
    void drawInRect(double x, double y, double width, double height) const;
    /// The image over any quad of the current space: corner i (x, y) takes
    /// the image point texCoords[i] (in points, (0, 0) the image's
    /// lower-left corner, (width(), height()) its upper right), the version
    /// for the current backing scale, tinted by (r, g, b) at opacity a and
    /// blended over what is there. Parts of the image, stretched or turned
    /// pieces (the slices of a bar) are drawn so. Nothing in a pick pass.
    void drawQuad(const double (&corners)[4][2], const double (&texCoords)[4][2], float r = 1.0f, float g = 1.0f,
                  float b = 1.0f, float a = 1.0f) const;

private:
    /// Binds the version's texture of the current context (made at first
    /// use); 0 without a context.
    unsigned bindLevel(int index) const;
    struct Impl;
    Level _levels[2];
    std::unique_ptr<Impl> _impl;
};

/// The image of the asset name in the bundle (the kit's when none is
/// given), or none when the bundle does not hold it or it does not decode.
HK_EXPORT std::shared_ptr<HKMultiResTexture> HKMakeTextureFromAssetName(const std::string& name,
                                                                        const HKBundle* bundle = nullptr);
