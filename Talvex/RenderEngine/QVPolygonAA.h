#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class RSTexture;

/// The polygon anti-aliasing lookup texture: size × size alpha texels of a
/// soft edge profile, the product of a row weight and a column value, each
/// g(d) = (exp(−1.5·d²) − e⁻⁶) / (1 − e⁻⁶) of the distance d (1 at the edge,
/// 0 at distance 2), the column value raised to 1/gamma.
///
/// Built on first use with the calling thread's own context current and kept
/// until the graphics library's purge (or `purgeAll`) drops it; the next use
/// builds it again. Render threads ask for it at the same time: one mutex
/// guards building and dropping, so one texture is built and a texture being
/// handed out is never dropped half-way (callers keep their reference).
class QV_EXPORT QVPolygonAA : public KWSingleton {
public:
    /// The store, made on the first call (once, whichever threads ask).
    static QVPolygonAA* getInstance();
    ~QVPolygonAA() override;

    /// The edge texture, built first when there is none.
    /// @throws KWException when no graphics context can be made current.
    std::shared_ptr<RSTexture> getEdgeAATexture();
    /// Drops the edge texture (the next use builds a new one).
    void purgeAll();
    /// Whether a texture is held now.
    bool hasEdgeAATexture();

    std::int64_t getSize() const { return size; }
    double getRange() const { return range; }
    double getGamma() const { return gamma; }

    /// The edge profile g(d).
    static double edgeProfile(double d);
    /// The texels of the texture in upload order: rows r = n − 1 down to 0,
    /// in each row columns c = n − 1 down to 0, so the first texel is the
    /// one farthest from the edge and the last (r = 0, c = 0) is 255.
    static std::vector<std::uint8_t> createEdgeAATexels(std::int64_t size, double range, double gamma);

private:
    QVPolygonAA();
    std::shared_ptr<RSTexture> createEdgeAATexture() const;

    std::mutex textureMutex;
    std::shared_ptr<RSTexture> edgeTexture;
    std::int64_t size = 64;
    double range = 2.0;
    double gamma = 1.0;
};
