#include <handlewick/HKMotionPath.h>

HKMotionPath::HKMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKMotionPathBase(host, view, object, channel)
{
}

HKMotionPath::~HKMotionPath() = default;

QVChannelBase* HKMotionPath::getPosition() { return nullptr; }
QVChannelBase* HKMotionPath::getEndPointChan() { return nullptr; }
QVChannelBase* HKMotionPath::getGeometryChan() { return nullptr; }
QVChannelBase* HKMotionPath::getOffsetChan() { return nullptr; }
QVChannelBase* HKMotionPath::getRadiusChan() { return nullptr; }
QVChannelBase* HKMotionPath::getRectSizeChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveAmplitudeChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveFrequencyChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWavePhaseChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveDampingChan() { return nullptr; }
int HKMotionPath::getShape() { return 0; }
bool HKMotionPath::transformPath() { return false; }
QVSceneNode* HKMotionPath::getSceneNode() { return nullptr; }
QVSceneNode* HKMotionPath::getAssociatedSceneNode() { return nullptr; }
QVObjectManipulator* HKMotionPath::getObjectManipulator() { return nullptr; }

int HKMotionPath::getShapeSamples(std::vector<double>&, std::vector<double>&, std::vector<double>&,
                                  std::vector<double>&)
{
    return 0;
}

void HKMotionPath::notify(unsigned) {}

bool HKMotionPath::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    samples.clear();
    std::vector<double> x, y, z, t;
    const int count = getShapeSamples(x, y, z, t);
    if (count <= 0)
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        samples.emplace_back(x[i], i < y.size() ? y[i] : 0.0, i < z.size() ? z[i] : 0.0);
    return count > static_cast<int>(x.size());
}
