#pragma once

#include <Contourkit/ContourkitExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector2.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBRef.h>

class QVChannelGradient;

/// The sample storage of a gradient: `count` floats, four a sample (red,
/// green, blue, alpha). Counted by the graph library so that lookup
/// textures made from it keep it alive.
class CK_EXPORT QVGradientData : public NBObject {
public:
    explicit QVGradientData(int count);
    ~QVGradientData() override;
    int count = 0;
    float* values = nullptr;
};

/// A colour gradient sampled from a gradient channel, with the vector and
/// transform that place it. The samples are refreshed only when the
/// channel's gradient hash for the time changes.
class CK_EXPORT QVGradient : public virtual KWShared {
public:
    QVGradient(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space);
    /// Shares the other's sample data; the transform starts as the identity.
    QVGradient(const QVGradient& other);
    QVGradient& operator=(const QVGradient&) = delete;
    ~QVGradient() override;

    /// Stores the colour space and fills the samples at time zero.
    virtual void init(const KWColorSpaceHandle& space);
    /// Refills the samples when the hash for t differs from the last one
    /// (or they were never filled); true when it refilled.
    virtual bool update(const CMTime& t);
    virtual void compute();
    /// The channel's gradient hash for t in this colour space and size.
    virtual KWHash128 getHash(const CMTime& t);

    void setVector(const KWVector2<float>& start, const KWVector2<float>& end);
    const KWColorSpaceHandle& getColorSpace() const { return _colorSpace; }
    int getSampleCount() const { return _data->count / 4; }
    const float* getSamples() const { return _data->values; }
    const NBRef<QVGradientData>& getData() const { return _data; }
    QVChannelGradient* getChannel() const { return _channel; }
    void setPixelAspectRatio(double aspect) { _aspect = aspect; }
    double getPixelAspectRatio() const { return _aspect; }

protected:
    /// Writes the channel's samples at t into the storage.
    void fill(const CMTime& t);

    NBRef<QVGradientData> _data;
    KWVector2<float> _start{0.0f, 0.0f};
    KWVector2<float> _end{0.0f, 100.0f};
    QVChannelGradient* _channel = nullptr;
    KWMatrix44Tmpl<double> _transform;
    double _aspect = 1.0;
    KWHash128 _hash;
    bool _valid = false;
    KWColorSpaceHandle _colorSpace;
};
