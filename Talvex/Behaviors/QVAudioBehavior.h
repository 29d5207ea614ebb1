#pragma once

#include <Talvex/Behaviors/QVAudioAnalysis.h>
#include <Talvex/Behaviors/QVAudioMainThreadObject.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWTimer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class KWAudioBuffer;
class QVAudioMixer;
class QVAudioTrackBase;
class QVChanObjectRefWithPicker;
class QVChannel;
class QVChannel3D;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelInfo;
class QVNotificationManager;
class QVScene;
class QVChannelPercent;
class QVChannelUint32;

/// Drives one channel from the sound of the project: an audio track (or the
/// master track) is analysed frame by frame off the main thread (loudness in
/// a frequency range, or transients), the analysis is turned into keys of the
/// hidden Value channel, and Value is added to, subtracted from or multiplied
/// into the channel the behaviour is applied to.
///
/// Threads: everything runs on the main thread except `solveNode` (any
/// evaluating thread; it only reads channels) and the analysis jobs, which
/// read only the configuration taken when their chain started, hand their
/// measures to the main-thread object and never touch channels.
class QV_EXPORT QVAudioBehavior : public QVSingleChannelBehavior {
public:
    /// Channel identifiers (stored in project files).
    enum : std::uint32_t {
        kSourceID = 200,
        kPropertyID = 201,
        kGraphRangeID = 202,
        kGraphID = 203,
        kLowFrequencyID = 204,
        kHighFrequencyID = 205,
        kFloorID = 206,
        kCeilingID = 207,
        kSmoothnessID = 208,
        kSensitivityID = 209,
        kChannelID = 210,
        kPeaksID = 211,
        kAttackID = 212,
        kReleaseID = 213,
        kApplyModeID = 214,
        kDelayID = 215,
        kScaleID = 216,
        kValueID = 217,
        kTransientMixID = 218,
        kFrequencyMixID = 221,
        kFrequencyPeakMixID = 224,
        kMaxFrequencyMixID = 227,
        kMaxFrequencyPeakMixID = 230,
        kHiddenChannelID = 233,
        /// Energy store: band i's smoothed (RMS) channel is kGraphEnergyID + i,
        /// its peak channel kGraphEnergyPeakID + i.
        kGraphEnergyID = 242,
        kGraphEnergyPeakID = 262,
    };

    /// Octave bands of the graph pass (and of the energy store).
    static constexpr int kGraphBandCount = 11;

    /// Document notifications posted here.
    static constexpr std::uint32_t kNotifyValueDerived = 0x8;
    static constexpr std::uint32_t kNotifyPropertyChanged = 0x80000;
    static constexpr std::uint32_t kNotifyAnalysisProgress = 0x2000000;
    static constexpr std::uint32_t kNotifyPreviewTick = 0x2000;
    static constexpr std::uint32_t kNotifyPreviewStopped = 0x4000;

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVAudioBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`'s parameters with a fresh runtime state;
    /// kQVCopyNewID in `copyFlags` gives it a new ID.
    QVAudioBehavior(const QVAudioBehavior& source, std::uint32_t copyFlags);
    /// Ends a running analysis (waiting for a job in flight) first.
    ~QVAudioBehavior() override;
    QVAudioBehavior& operator=(const QVAudioBehavior& other);
    /// The single-channel part, then every parameter channel (an audio
    /// behaviour as `other`).
    QVAudioBehavior& operator=(const QVBehavior& other) override;

    // --- Hooks -----------------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void willDeleteObject(QVObjectManipulator* object) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Reacts to the document's notification word (main thread), after the
    /// inherited handling.
    void notify(unsigned int flags) override;
    /// True: the behaviour observes its document even without references.
    bool needsToObserve() override { return true; }
    /// Property and Peaks rebuild the inspector.
    bool isRebuildUIChannel(const QVChannelBase* channel) const;
    bool isRebuildUIChannel(QVChannelBase* channel) override
    {
        return std::as_const(*this).isRebuildUIChannel(static_cast<const QVChannelBase*>(channel));
    }
    /// Shows and hides parameters for the behaviours shown together.
    void updateHiddenFlags(const std::vector<QVAudioBehavior*>& shown);
    /// The same for the behaviours of this kind among `behaviors`.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// Scale's slider and range for the channel the behaviour drives.
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* target) override;

    // --- Applying ----------------------------------------------------------------------------

    /// The value of the driven channel at `time` from `incoming` (any
    /// thread).
    double solveNode(unsigned index, const CMTime& time, double unused, double incoming) override;
    using QVSingleChannelBehavior::solveNode;

    // --- Parameters and derivation (main thread) -------------------------------------------

    void updatePeaksEnum(bool registerUndo);
    void resetFrequencyRanges();
    /// Clamps Low and High Frequency into Graph Range's limits (ranges 1 to 3).
    void clampFrequenciesToGraphRange();
    QVChannel* getInputChannel();
    double getMaxFrequency() const;
    void setValueChannel();
    void resetChannels(bool post);
    double getValue(const CMTime& t) const;
    double getInputValue(const CMTime& t);
    double getTransient(const CMTime& t) const;
    double getFrequency(const CMTime& t) const;
    double getFrequencyPeak(const CMTime& t) const;
    bool isSmooth() const;
    bool hasAudioTracks() const;
    /// The analysis is full range: Low 11, High 22050, Graph Range 0.
    bool isFullRange() const;
    void getDataFromTrack() {}

    KWHash128 getAudioLayerHash() const;
    KWHash128 getSourceFootageHash() const;
    bool audioLayerHasChanged();
    bool sourceFootageHasChanged();

    // --- Analysis (main thread unless said) -----------------------------------------------

    /// Starts an analysis of the source: answers whether a first job was
    /// enqueued.
    bool initAudioProcessing();
    /// Enqueues the job of frame `frame` of the running chain (the main
    /// thread for the first, the previous job's thread for the others).
    bool postAudioProcessInstruction(std::int64_t frame);
    /// Whether frame `frame` is past the analysed range (any thread).
    bool processDone(std::int64_t frame) const;
    void setProcessRunning(bool running);
    /// Stops a running analysis: no job of it does anything after this
    /// returns, and the queues' jobs are cancelled.
    void cancelAnalysis();
    void initAudioMixer(QVAudioTrackBase* track);
    void resetAudioMixer();
    QVAudioMixer* getAnalysisMixer() const { return _analysisMixer.get(); }
    /// One frame of mixed samples (the spectrum graph).
    std::shared_ptr<KWAudioBuffer> getAudioRef(double frame);

    /// The measures of one chunk (a job's thread): no channel is touched.
    QVAudioMainThreadObject::FrameMeasures processAudioData(const CMTime& frameTime, const KWAudioBuffer& buffer);
    /// Applies measures handed over by the jobs (main thread).
    void applyMeasures(const std::vector<QVAudioMainThreadObject::FrameMeasures>& measures);
    /// One octave band of a buffer; raises the six maxima (main thread).
    double processGraphBand(int band, const CMTime& time, const KWAudioBuffer& buffer, bool store, double centre,
                            double quality, double sampleRate);
    void postProcessAudioData();
    void postProcessTransients();
    void postProcessGraph();
    /// The six maxima back to their defaults.
    void resetMaxima();

    // --- Energy store (main thread) --------------------------------------------------------

    /// Creates the store's channels in the behaviour's channel folder: for
    /// each band i "GraphEnergy<i>" (smoothed) and "GraphEnergyPeak<i>"
    /// (peak), each a hidden 3D channel of mix, left and right. Nothing
    /// happens when the store already has its channels.
    void initGraphChannels();
    /// Takes the store's channels out of the folder, deletes them and
    /// empties the store.
    void deleteGraphChannels();
    /// Every channel of the store and the six maxima back to their defaults.
    void resetGraphChannels();
    /// Keys mix, left and right at `time` on band `band`'s smoothed
    /// (`smooth`) or peak channel; nothing without a channel there.
    void setEnergyValue(int band, bool smooth, double mix, double left, double right, const CMTime& time);
    /// Turns the store on or off. Nothing in the program turns it on: the
    /// store's channels are made by initGraphChannels only.
    void setEnergyStoreEnabled(bool enabled) { _energyStoreEnabled = enabled; }
    /// Band `band`'s smoothed (`smooth`) or peak channel of the store, or
    /// null.
    QVChannel3D* getGraphEnergyChannel(int band, bool smooth) const;

    // --- Preview ---------------------------------------------------------------------------

    void playAudio();
    void stopAudio(bool updateClock);
    CMTime getPlaybackTime() const;
    void setPlaybackTime(const CMTime& t);
    /// Stops a playing preview first (its timer must not tick on a freed
    /// mixer), then frees the mixer.
    void deletePlaybackMixer();

    // --- Readers -------------------------------------------------------------------------

    bool isAnalysisRunning() const;
    CMTime getCurrentSample() const;
    CMTime getLastSample() const { return _lastSample; }
    /// The span the running (or last) analysis covers, and how much of it
    /// is analysed so far (both in samples; never negative).
    CMTime getAnalysisLength() const;
    CMTime getAnalysisLengthDone() const;
    /// Whether the behaviour keeps per-band graph energies (the energy
    /// store; off unless something turns it on).
    bool hasEnergyStore() const { return _energyStoreEnabled; }
    /// The stored energy of octave band `band` at `time`: the smoothed (RMS)
    /// or the peak set, its mix, left or right part by Channel (any other
    /// Channel value answers 0). 0 with the store off or no band there.
    double getEnergyValue(int band, bool smooth, const CMTime& time) const;
    QVAudioTrackBase* getSourceTrack() const { return _sourceTrack; }
    /// Looks Source up and remembers it when it is an audio track base.
    QVAudioTrackBase* lookUpSource();
    const std::shared_ptr<QVAudioMainThreadObject>& getMainThreadObject() const { return _mainThread; }
    /// The frame duration and sample rate of the running chain.
    const CMTime& getChainFrameDuration() const { return _frameDuration; }

    // --- Channels -------------------------------------------------------------------------

    /// The Source picker (audio tracks and the master track; a copied
    /// behaviour's is a plain picker with the same lists).
    QVChanObjectRefWithPicker& getSourceChannel() const { return *_source; }
    QVChannelEnum& getPropertyChannel() const { return *_property; }
    QVChannelEnum& getGraphRangeChannel() const { return *_graphRange; }
    QVChannelUint32& getLowFrequencyChannel() const { return *_low; }
    QVChannelUint32& getHighFrequencyChannel() const { return *_high; }
    QVChannelDouble& getFloorChannel() const { return *_floor; }
    QVChannelDouble& getCeilingChannel() const { return *_ceiling; }
    QVChannelUint32& getSmoothnessChannel() const { return *_smoothness; }
    QVChannelPercent& getSensitivityChannel() const { return *_sensitivity; }
    QVChannelEnum& getChannelChannel() const { return *_channel; }
    QVChannelEnum& getPeaksChannel() const { return *_peaks; }
    QVChannelDouble& getAttackChannel() const { return *_attack; }
    QVChannelDouble& getReleaseChannel() const { return *_release; }
    QVChannelEnum& getApplyModeChannel() const { return *_applyMode; }
    QVChannelDouble& getDelayChannel() const { return *_delay; }
    QVChannelDouble& getScaleChannel() const { return *_scale; }
    QVChannelDouble& getValueChannel() const { return *_value; }
    QVChannelDouble& getTransientChannel(int c) const { return *_transient[c]; }
    QVChannelDouble& getFrequencyChannel(int c) const { return *_frequency[c]; }
    QVChannelDouble& getFrequencyPeakChannel(int c) const { return *_frequencyPeak[c]; }
    QVChannelDouble& getMaxFrequencyChannel(int c) const { return *_maxFrequency[c]; }
    QVChannelDouble& getMaxFrequencyPeakChannel(int c) const { return *_maxFrequencyPeak[c]; }
    QVChannelBool& getHiddenChannel() const { return *_hidden; }

private:
    friend class QVAudioMainThreadObject;
    friend class QVNBAudioBehaviorRenderJob;

    /// The largest change Smoothness allows when it reduces the Value
    /// channel's keys: percent of the span the values cover.
    static constexpr double kSmoothingTolerance = 2;

    /// Whether a channel modified in this pass belongs to what the analysis
    /// reads: this behaviour, or the source track (any audio track when the
    /// source is the master track).
    bool modifiedChannelsConcernAnalysis(QVScene& scene, QVNotificationManager* manager);

    /// What a chain's jobs read, fixed when it starts.
    struct ChainConfig {
        std::int32_t property = 0;
        bool fullRange = true;
        bool graphPass = false;
        /// The graph pass also hands over every band's measures.
        bool energyStore = false;
        double sampleRate = 48000;
        std::uint32_t channelCount = 2;
        std::uint32_t masterTrackID = 0;
        CMTime firstTime = kCMTimeZero;
        CMTime frameDuration = kCMTimeZero;
        /// Frames of the chain (the last one ends one frame after the range).
        std::int64_t frameCount = 0;
    };

    void buildChannels();
    void bindChannels();
    void stopSequence();
    /// The sampling time: plus the root's time offset when "Hidden
    /// Channel" is on.
    CMTime samplingTime(const CMTime& t) const;
    QVScene* scene() const { return getOwnerScene(); }
    void postDocument(std::uint32_t flags);
    void abortRenders();
    /// Stops the playback of the window document of the behaviour's scene
    /// (an analysis or a new Value must not race the playing canvas).
    void stopDocumentPlayback();
    CMTime frameStart(std::int64_t frame) const;
    std::int64_t sampleAt(const CMTime& t) const;
    void processDoneOnMain(std::uint64_t generation);
    bool enqueueFrame(std::int64_t frame, std::uint64_t generation);
    void processAbortedOnMain();

    QVChanObjectRefWithPicker* _source = nullptr;
    QVChannelEnum* _property = nullptr;
    QVChannelEnum* _graphRange = nullptr;
    QVChannelFolder* _graph = nullptr;
    QVChannelUint32* _low = nullptr;
    QVChannelUint32* _high = nullptr;
    QVChannelDouble* _floor = nullptr;
    QVChannelDouble* _ceiling = nullptr;
    QVChannelUint32* _smoothness = nullptr;
    QVChannelPercent* _sensitivity = nullptr;
    QVChannelEnum* _channel = nullptr;
    QVChannelEnum* _peaks = nullptr;
    QVChannelDouble* _attack = nullptr;
    QVChannelDouble* _release = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelDouble* _delay = nullptr;
    QVChannelDouble* _scale = nullptr;
    QVChannelDouble* _value = nullptr;
    QVChannelDouble* _transient[3] = {};
    QVChannelDouble* _frequency[3] = {};
    QVChannelDouble* _frequencyPeak[3] = {};
    QVChannelDouble* _maxFrequency[3] = {};
    QVChannelDouble* _maxFrequencyPeak[3] = {};
    QVChannelBool* _hidden = nullptr;

    QVAudioTrackBase* _sourceTrack = nullptr;
    std::unique_ptr<QVAudioMixer> _analysisMixer;
    std::unique_ptr<QVAudioMixer> _previewMixer;
    KWHash128 _audioLayerHash;
    KWHash128 _sourceFootageHash;
    CMTime _firstSample = kCMTimeZero;
    CMTime _lastSample = kCMTimeZero;
    std::atomic<std::int64_t> _currentSample{0};
    KWTimer _progressTimer;
    std::shared_ptr<QVAudioMainThreadObject> _mainThread;
    /// Band-pass of the running chain: used by one job at a time.
    QVAudioAnalysis::BandPass _filter;
    std::vector<float> _scratch;
    std::atomic<bool> _graphPassPending{true};
    bool _energyStoreEnabled = false;
    /// The energy store: smoothed and peak channels by band (empty until
    /// initGraphChannels; the folder owns the channels).
    std::vector<QVChannel3D*> _graphEnergy;
    std::vector<QVChannel3D*> _graphEnergyPeak;
    ChainConfig _config;
    CMTime _frameDuration = kCMTimeZero;
};
