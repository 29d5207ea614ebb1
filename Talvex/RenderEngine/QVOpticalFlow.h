#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVImageElement;

/// Optical-flow retiming of image elements.
class QV_EXPORT QVOpticalFlow {
public:
    /// The background analysis that builds an element's optical-flow cache.
    class QV_EXPORT Analyzer {
    public:
        /// How an analysis starts; the retiming engine installs it.
        using Starter = void (*)(QVImageElement* element);

        /// Cancels the element's running analysis when there is one;
        /// otherwise nothing.
        static void cancel(QVImageElement* element);
        /// Starts a new analysis of the element's media (its media or
        /// timing changed, so the cache no longer fits). Nothing while no
        /// starter is installed.
        static void analyze(QVImageElement* element);
        /// Installs the starter (null: none). Main thread.
        static void setStarter(Starter starter);
        /// The analysis is asked to compute `field` of the element's media
        /// next (a render found it missing). Nothing while none runs.
        static void setInterestingField(QVImageElement* element, std::uint32_t field);
        /// The number of fields asked for so far (tests).
        static std::uint64_t getInterestingFieldCount();
    };

    /// What an optical-flow cache file holds.
    struct Info {
        std::uint32_t sourceWidth = 0;
        std::uint32_t sourceHeight = 0;
        std::uint32_t totalFields = 0;
        /// Each row holds two vectors per picture pixel, one per field.
        bool fieldMode = false;
        /// 0 full resolution, 1 half.
        std::int32_t resolution = 0;
        std::uint32_t vectorsWidth = 0;
        std::uint32_t vectorsHeight = 0;
    };

    /// One field's motion vectors: (x, y) pairs row by row, the first row
    /// the picture's top, in pixels of the full picture with y pointing up
    /// (the image graph's axes); each says where the content at its place
    /// moves by the next field.
    class QV_EXPORT VectorField {
    public:
        VectorField(std::uint32_t width, std::uint32_t height);
        std::uint32_t getWidth() const { return _width; }
        std::uint32_t getHeight() const { return _height; }
        /// Floats in a row (two per vector).
        std::size_t getRowFloats() const { return std::size_t(_width) * 2; }
        float* getRow(std::uint32_t y) { return _data.data() + getRowFloats() * y; }
        const float* getRow(std::uint32_t y) const { return _data.data() + getRowFloats() * y; }
        /// The largest |x| and |y| of the vectors.
        void getMaxDisplacement(float& x, float& y) const;

    private:
        std::uint32_t _width;
        std::uint32_t _height;
        std::vector<float> _data;
    };

    /// An element's optical-flow cache, written by the analysis. Reading
    /// is safe from several threads.
    class QV_EXPORT CacheFile {
    public:
        virtual ~CacheFile();
        virtual const KWString& getPath() const = 0;
        virtual Info getInfo() const = 0;
        /// Field `field` into `out` (made of the file's vector size); false
        /// when the field was not analysed yet.
        virtual bool readField(std::uint32_t field, VectorField& out) const = 0;
        /// Identifies the file's contents (changes when it is rewritten).
        virtual std::uint64_t getHash() const = 0;

        /// The cache file at `path`. The analysis writes none yet: null.
        static std::shared_ptr<CacheFile> open(const KWString& path);
    };
};
