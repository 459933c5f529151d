#include "media/AviDevice.h"

#include <QThread>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <queue>
#include <unistd.h>
#include <vector>

#include "media/AlsaOutput.h"
#include "media/FrameStore.h"
#include "media/VideoSurface.h"

namespace media {

namespace {

// Read-ahead bounds: about a second of picture and of sound, whatever the file
// claims about itself.
constexpr std::size_t kVideoPackets = 32;
constexpr std::size_t kVideoBytes = 8u << 20;
constexpr std::size_t kSoundPackets = 256;
constexpr std::size_t kSoundBytes = 1u << 20;

constexpr int kMaxSide = 4096;
constexpr double kMaxFrameRate = 1000;

// The longest a wait for the clock sleeps before it looks again: the clock
// may be moved by the sound thread meanwhile.
constexpr double kMaxWaitSeconds = 0.05;

// How far the sound device's clock may run ahead of the system clock before
// it is no longer believed.
constexpr double kSoundAheadSeconds = 0.25;

// More chunks than any decoder holds back before it gives out a picture.
constexpr std::size_t kMostWaitingChunks = 64;

bool CheckFile(const std::string& name, std::uint32_t& code) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) {
        code = (errno == EACCES) ? kFileNotReadable : kFileNotFound;
        if (name.empty()) code = kFileNotFound;
        return false;
    }
    // A directory, a pipe or a device is no clip; a pipe would even block the open.
    if (!S_ISREG(st.st_mode)) {
        code = kFileNotReadable;
        return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = kFileNotReadable;
        return false;
    }
    char byte;
    const ssize_t n = ::read(fd, &byte, 1);
    ::close(fd);
    if (n < 0) {
        code = kFileNotReadable;
        return false;
    }
    return true;
}

ff::Codec OpenDecoder(const AVStream& stream, const AVCodec& decoder) {
    ff::Codec ctx(avcodec_alloc_context3(&decoder));
    if (!ctx) return {};
    if (avcodec_parameters_to_context(ctx.get(), stream.codecpar) < 0) return {};
    ctx->pkt_timebase = stream.time_base;
    // One thread a decoder: the clips are small and the device's own threads
    // already run picture and sound side by side.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), &decoder, nullptr) < 0) return {};
    return ctx;
}

bool Sane(AVRational r) { return r.num > 0 && r.den > 0; }

std::uint32_t ClampLength(std::int64_t units) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(units, 0, kNoPosition - 1));
}

// Opens the file with the AVI demuxer alone and reads what its streams hold.
std::uint32_t OpenFormat(const std::string& fileName, ff::Format& format) {
    std::uint32_t code = kOk;
    if (!CheckFile(fileName, code)) return code;

    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi) return kNotMediaFile;
    AVDictionary* options = nullptr;
    // The name is a path, never a network address or another protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + fileName;
    const int opened = avformat_open_input(&raw, url.c_str(), avi, &options);
    av_dict_free(&options);
    if (opened < 0) return kNotMediaFile;
    format.reset(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return kNotMediaFile;
    return kOk;
}

// The picture stream `index`: a size and a frame rate the device can play,
// its decoder, and its length in frames.
std::uint32_t ProbePicture(const AVFormatContext& format, int index, const AVCodec& decoder, Input& input) {
    const AVStream& st = *format.streams[index];
    const AVCodecParameters& par = *st.codecpar;
    if (par.width < 1 || par.height < 1 || par.width > kMaxSide || par.height > kMaxSide) return kBadVideo;
    AVRational rate = st.avg_frame_rate;
    if (!Sane(rate)) rate = st.r_frame_rate;
    if (!Sane(rate) && Sane(st.time_base)) rate = av_inv_q(st.time_base);
    if (!Sane(rate) || av_q2d(rate) > kMaxFrameRate || av_q2d(rate) < 1.0 / 3600) return kBadVideo;
    if (!Sane(st.time_base)) return kBadVideo;
    input.video = OpenDecoder(st, decoder);
    if (!input.video) return kNoDecoder;
    input.videoIndex = index;
    input.videoBase = st.time_base;
    input.frameRate = rate;
    input.videoStart = st.start_time != AV_NOPTS_VALUE ? st.start_time : 0;
    input.width = par.width;
    input.height = par.height;
    std::int64_t frames = st.nb_frames;
    if (frames <= 0 && st.duration > 0) frames = av_rescale_q(st.duration, st.time_base, av_inv_q(rate));
    if (frames <= 0 && format.duration > 0)
        frames = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, av_inv_q(rate));
    input.length = ClampLength(frames);
    return kOk;
}

// The sound stream `index` and its decoder. A picture without its sound
// still plays; sound `alone` cannot, and then gives the clip its length.
std::uint32_t ProbeSound(const AVFormatContext& format, int index, const AVCodec& decoder, bool alone,
                         Input& input) {
    const AVStream& st = *format.streams[index];
    input.audio = OpenDecoder(st, decoder);
    if (input.audio && Sane(st.time_base)) {
        input.audioIndex = index;
        input.audioBase = st.time_base;
    } else {
        input.audio.reset();
        if (alone) return kNoDecoder;
    }
    if (alone) {
        std::int64_t units = st.duration;
        if (units <= 0 && format.duration > 0)
            units = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, st.time_base);
        input.length = ClampLength(units);
    }
    return kOk;
}

}  // namespace

std::uint32_t OpenInput(const std::string& fileName, Input& input) {
    ff::Format format;
    if (const std::uint32_t code = OpenFormat(fileName, format); code != kOk) return code;

    const AVCodec* videoDecoder = nullptr;
    const AVCodec* audioDecoder = nullptr;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &audioDecoder, 0);
    const bool videoUndecodable = video == AVERROR_DECODER_NOT_FOUND;
    const bool audioUndecodable = audio == AVERROR_DECODER_NOT_FOUND;
    if (video < 0 && audio < 0) return (videoUndecodable || audioUndecodable) ? kNoDecoder : kNoStreams;
    if (videoUndecodable) return kNoDecoder;

    std::uint32_t code = kOk;
    if (video >= 0) code = ProbePicture(*format, video, *videoDecoder, input);
    if (code == kOk && audio >= 0) code = ProbeSound(*format, audio, *audioDecoder, video < 0, input);
    if (code != kOk) return code;
    input.format = std::move(format);
    return kOk;
}

AviDevice::AviDevice(std::string fileName, Input input, SoundOutputFactory output)
    : fileName_(std::move(fileName)),
      input_(std::move(input)),
      output_(std::move(output)),
      videoPackets_(kVideoPackets, kVideoBytes),
      soundPackets_(kSoundPackets, kSoundBytes) {
    length_.store(input_.length);
    input_.format->interrupt_callback = AVIOInterruptCB{&AviDevice::Interrupted, this};
    if (HasVideo()) {
        frameSeconds_ = av_q2d(av_inv_q(input_.frameRate));
        store_ = std::make_shared<FrameStore>(input_.width, input_.height);
    }
}

AviDevice::~AviDevice() {
    StopRun();
    // The surface belongs to the window's thread; from any other thread it
    // goes when that thread next runs its events.
    if (surface_) {
        if (QThread::currentThread() == surface_->thread())
            delete surface_.data();
        else
            surface_->deleteLater();
    }
}

int AviDevice::Interrupted(void* self) { return static_cast<AviDevice*>(self)->Stopping() ? 1 : 0; }

double AviDevice::UnitSeconds() const { return HasVideo() ? frameSeconds_ : av_q2d(input_.audioBase); }

std::uint32_t AviDevice::SetWindow(QWidget* window) {
    if (!HasVideo()) return kCannotWindow;
    if (surface_) {
        if (surface_->parentWidget() == window) return kOk;
        delete surface_.data();
    }
    if (window) surface_ = new VideoSurface(window, store_);  // owned by the window
    return kOk;
}

std::uint32_t AviDevice::Play() {
    if (state_.load() == RunState::Playing) return kOk;
    StopRun();
    const std::uint32_t length = length_.load();
    if (length > 0 && position_.load() >= length && !Rewind()) return kPlayFailed;
    StartRun();
    return kOk;
}

std::uint32_t AviDevice::SeekToStart() {
    StopRun();
    return Rewind() ? kOk : kPlayFailed;
}

bool AviDevice::Rewind() {
    const int index = HasVideo() ? input_.videoIndex : input_.audioIndex;
    const AVStream& st = *input_.format->streams[index];
    const std::int64_t start = st.start_time != AV_NOPTS_VALUE ? st.start_time : 0;
    if (av_seek_frame(input_.format.get(), index, start, AVSEEK_FLAG_BACKWARD) < 0) {
        // A file the demuxer cannot seek in is read again from its start.
        Input fresh;
        if (OpenInput(fileName_, fresh) != kOk || fresh.videoIndex != input_.videoIndex ||
            fresh.audioIndex != input_.audioIndex || fresh.width != input_.width ||
            fresh.height != input_.height)
            return false;
        fresh.format->interrupt_callback = AVIOInterruptCB{&AviDevice::Interrupted, this};
        input_ = std::move(fresh);
    }
    if (input_.video) avcodec_flush_buffers(input_.video.get());
    if (input_.audio) avcodec_flush_buffers(input_.audio.get());
    position_.store(0);
    return true;
}

void AviDevice::StartRun() {
    const bool sound = output_ && input_.audioIndex >= 0;
    dropped_.store(0);
    videoPackets_.Reset();
    soundPackets_.Reset();
    // Nobody takes the sound: the reader's packets of it are dropped.
    if (!sound) soundPackets_.Abort();
    clock_.Start(position_.load() * UnitSeconds(), sound);
    state_.store(RunState::Playing);
    reader_ = std::thread(&AviDevice::ReadLoop, this);
    video_ = std::thread(HasVideo() ? &AviDevice::VideoLoop : &AviDevice::ClockLoop, this);
    if (sound) soundThread_ = std::thread(&AviDevice::SoundLoop, this);
}

void AviDevice::StopRun() {
    {
        std::lock_guard lock(wakeMutex_);
        state_.store(RunState::Stopped);
    }
    wake_.notify_all();
    videoPackets_.Abort();
    soundPackets_.Abort();
    for (std::thread* t : {&reader_, &video_, &soundThread_})
        if (t->joinable()) t->join();
}

void AviDevice::ReadLoop() {
    AVFormatContext* format = input_.format.get();
    int retries = 0;
    while (!Stopping()) {
        ff::Packet packet = ff::NewPacket();
        if (!packet) break;
        const int r = av_read_frame(format, packet.get());
        if (r == AVERROR(EAGAIN) && ++retries < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r < 0) break;
        retries = 0;
        // A queue that is aborted (no sound plays) drops what it is given.
        if (packet->stream_index == input_.videoIndex) {
            videoPackets_.Put(std::move(packet));
        } else if (packet->stream_index == input_.audioIndex) {
            soundPackets_.Put(std::move(packet));
        }
    }
    videoPackets_.End();
    soundPackets_.End();
}

bool AviDevice::WaitFor(double seconds) {
    std::unique_lock lock(wakeMutex_);
    for (;;) {
        if (Stopping()) return false;
        const double left = seconds - clock_.Now();
        if (left <= 0) return true;
        wake_.wait_for(lock, std::chrono::duration<double>(clock_.SleepFor(left, kMaxWaitSeconds)));
    }
}

void AviDevice::Convert(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (frame.width <= 0 || frame.height <= 0 || format == AV_PIX_FMT_NONE) return;
    // A picture of another size than the stream declares (a damaged file) is
    // fitted to the declared size: the store's images never change.
    sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height, format, store_->Width(),
                                    store_->Height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr));
    if (!sws_) return;
    std::uint8_t* dst[4] = {store_->Back(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {store_->Stride(), 0, 0, 0};
    sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride);
}

namespace {

enum class Step { Go, Done, Stop };

// Sends one packet (nullptr: the end of the stream) and hands each frame the
// decoder gives back to `onFrame` until it says otherwise. A packet the
// decoder refuses (a damaged one) is skipped; `onTaken` hears of each one it
// takes.
template <class OnFrame, class OnTaken>
Step Feed(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame, OnFrame&& onFrame, OnTaken&& onTaken) {
    for (;;) {
        const int sent = avcodec_send_packet(decoder, packet);
        if (sent >= 0 && packet) onTaken(*packet);
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame);
            if (r == AVERROR(EAGAIN) && packet) break;
            if (r < 0) return packet ? Step::Go : Step::Done;
            const Step step = onFrame(*frame);
            av_frame_unref(frame);
            if (step != Step::Go) return step;
        }
        // A full decoder takes the packet again once its frames are out.
        if (sent != AVERROR(EAGAIN)) return Step::Go;
    }
}

// Feeds the decoder the queue's packets, as Feed does, until the stream is
// done, `onFrame` stops, or the queue is aborted (Stop).
template <class OnFrame, class OnTaken>
Step Decode(PacketQueue& queue, AVCodecContext* decoder, AVFrame* frame, OnFrame&& onFrame, OnTaken&& onTaken) {
    for (;;) {
        ff::Packet packet;
        const PacketQueue::Got got = queue.Take(packet);
        if (got == PacketQueue::Got::Aborted) return Step::Stop;
        const Step step =
            Feed(decoder, got == PacketQueue::Got::Packet ? packet.get() : nullptr, frame, onFrame, onTaken);
        if (step != Step::Go) return step;
    }
}

// The frame number of each picture the decoder gives out, from the chunks it
// has taken. An AVI holds one frame a chunk, in the order they are shown; a
// decoder with B-frames gives its pictures out later than their chunks, but
// in that order, so each picture is the earliest chunk still waiting. (Its
// own timestamp is that of a later chunk.) An empty chunk never reaches the
// decoder and leaves its number out.
class FrameNumbers {
public:
    // `first` is the frame the run starts at.
    FrameNumbers(const Input& input, std::int64_t first)
        : start_(input.videoStart), streamBase_(input.videoBase), frameBase_(av_inv_q(input.frameRate)),
          lastTaken_(first - 1) {}

    // The decoder has taken chunk `p`.
    void Taken(const AVPacket& p) {
        const std::int64_t ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        lastTaken_ = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - start_, streamBase_, frameBase_) : lastTaken_ + 1;
        waiting_.push(lastTaken_);
        // No decoder holds back this many pictures: the oldest numbers are
        // of chunks that gave none (damaged ones).
        if (waiting_.size() > kMostWaitingChunks) waiting_.pop();
    }

    // The number of picture `f`, given out by a decoder that holds back
    // `heldBack` pictures, after the picture numbered `last`.
    std::int64_t Next(const AVFrame& f, int heldBack, std::int64_t last) {
        // A chunk that gave no picture (a frame "not coded", kept up from
        // the one before) leaves its number behind. The picture's own
        // timestamp, less the pictures the decoder holds back, is never past
        // its true number, so numbers before it are such leftovers.
        std::int64_t own = std::numeric_limits<std::int64_t>::min();
        if (f.best_effort_timestamp != AV_NOPTS_VALUE)
            own = av_rescale_q(f.best_effort_timestamp - start_, streamBase_, frameBase_) - heldBack;
        while (!waiting_.empty() && waiting_.top() < own) waiting_.pop();
        if (waiting_.empty()) return std::max(last + 1, own);
        const std::int64_t index = waiting_.top();
        waiting_.pop();
        return index;
    }

private:
    const std::int64_t start_;
    const AVRational streamBase_;
    const AVRational frameBase_;
    // The frame numbers of the chunks taken and not yet given a picture for.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> waiting_;
    std::int64_t lastTaken_;
};

}  // namespace

void AviDevice::VideoLoop() {
    AVCodecContext* decoder = input_.video.get();
    ff::Frame frame = ff::NewFrame();
    if (!frame) return Finish();
    const std::uint32_t length = length_.load();
    const std::int64_t first = position_.load();
    std::int64_t last = first - 1;
    FrameNumbers numbers(input_, first);

    auto taken = [&](const AVPacket& p) { numbers.Taken(p); };
    auto show = [&](const AVFrame& f) {
        const std::int64_t index = numbers.Next(f, decoder->has_b_frames, last);
        // Before the start of this run, or a repeat: nothing to show.
        if (index < first || index <= last) return Step::Go;
        if (length > 0 && index >= length) return Step::Done;
        if (!Show(f, index, length)) return Step::Stop;
        last = index;
        return Step::Go;
    };
    if (Decode(videoPackets_, decoder, frame.get(), show, taken) == Step::Stop) return;
    if (length == 0 && last >= 0) length_.store(ClampLength(last + 1));
    Finish();
}

bool AviDevice::Show(const AVFrame& frame, std::int64_t index, std::uint32_t length) {
    const double due = index * frameSeconds_;
    bool converted = false;
    if (store_->Seen()) {
        // A picture already a whole frame late is not worth its conversion;
        // the last one is always shown.
        if (clock_.Now() > due + frameSeconds_ && (length == 0 || index + 1 < length)) {
            dropped_.fetch_add(1);
        } else {
            Convert(frame);
            converted = true;
        }
    }
    if (!WaitFor(due)) return false;
    if (converted) store_->Present();
    position_.store(static_cast<std::uint32_t>(index));
    return true;
}

void AviDevice::ClockLoop() {
    // Without pictures the position follows the clock in the sound's units.
    const std::uint32_t length = length_.load();
    const double unit = UnitSeconds();
    const double end = length * unit;
    while (!Stopping() && clock_.Now() < end) {
        const double now = clock_.Now();
        position_.store(static_cast<std::uint32_t>(std::clamp<double>(now / unit, 0, length > 0 ? length - 1 : 0)));
        if (!WaitFor(std::min(end, now + 0.01))) return;
    }
    Finish();
}

void AviDevice::Finish() {
    const std::uint32_t length = length_.load();
    if (!WaitFor(length * UnitSeconds())) return;
    position_.store(length);
    // A stop asked for meanwhile stands.
    RunState playing = RunState::Playing;
    state_.compare_exchange_strong(playing, RunState::Ended);
}

namespace {

// The longest a wait for room in the sound output lasts before the stop
// request and the clock are looked at again.
constexpr int kSoundWaitMs = 10;
// The most sound one write hands over: at a low rate a decoded chunk spans
// many pictures, and the clock learns of its progress only between writes.
constexpr double kWriteSeconds = 0.02;
// Sound first heard after the deadline, later than the picture by more than
// this, is cut to meet the picture.
constexpr double kLateSoundSeconds = 0.1;
// The longest silence put before a sound that begins after the picture.
constexpr double kMostLeadIn = 2.0;
// How long the end of the sound may take to be heard beyond what is buffered.
constexpr double kDrainSlackSeconds = 2.0;

double Between(Clock::Steady::time_point from, Clock::Steady::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The sound thread's side of the clock: what goes to the output, and what of
// it has been heard.
class SoundFeed {
public:
    // `stopping` says when the run is stopped.
    SoundFeed(SoundOutput& out, Clock& clock, std::function<bool()> stopping, unsigned rate, unsigned channels)
        : out_(out), clock_(clock), stopping_(std::move(stopping)), rate_(rate), channels_(channels),
          most_(std::max<long>(1, static_cast<long>(rate * kWriteSeconds))) {}

    // Sets the clip time of the next sample written.
    void Begin(double seconds) { base_ = seconds - static_cast<double>(written_) / rate_; }

    // Writes `frames` (skipping what is cut to meet the picture), telling the
    // clock as it goes; false when stopped or the output has failed.
    bool Write(const std::int16_t* samples, long frames) {
        const long cut = std::min(frames, cut_);
        cut_ -= cut;
        samples += cut * channels_;
        frames -= cut;
        while (frames > 0) {
            if (stopping_()) return false;
            const long n = out_.Write(samples, std::min(frames, most_));
            if (n < 0) return false;
            if (n == 0) out_.Wait(kSoundWaitMs);
            written_ += n;
            samples += n * channels_;
            frames -= n;
            Tell();
        }
        return true;
    }

    bool Silence(double seconds) {
        std::vector<std::int16_t> zeros(static_cast<std::size_t>(most_) * channels_, 0);
        for (long left = static_cast<long>(seconds * rate_); left > 0; left -= most_)
            if (!Write(zeros.data(), std::min(left, most_))) return false;
        return true;
    }

    // Waits until all that was written has been heard, or it takes too long.
    void Drain() {
        out_.Start();
        long delay = written_;
        out_.Delay(delay);
        const auto limit = Clock::Steady::now() + std::chrono::duration_cast<Clock::Steady::duration>(
                                                      std::chrono::duration<double>(
                                                          static_cast<double>(delay) / rate_ + kDrainSlackSeconds));
        while (!stopping_() && Clock::Steady::now() < limit) {
            if (Tell() <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSoundWaitMs));
        }
    }

private:
    // Asks the output what is still unheard and tells the clock; returns that
    // (or what was written, when the output cannot tell).
    long Tell() {
        const auto now = Clock::Steady::now();
        long delay = 0;
        if (!out_.Delay(delay)) {
            // A failed query says nothing of the sound, and surely not that
            // all of it has been heard: the clock keeps the last good reading.
            return written_;
        }
        const long played = std::clamp(written_ - delay, 0L, written_);
        if (played == 0) return delay;
        double heard = base_ + static_cast<double>(played) / rate_;
        if (!heardAny_) {
            heardAny_ = true;
            const double picture = clock_.Now(now);
            if (clock_.Current(now) == Clock::Source::Unheard && picture - heard > kLateSoundSeconds) {
                // The picture gave up waiting and ran on: the sound that is
                // already late is cut so the two meet again.
                cut_ = static_cast<long>((picture - heard) * rate_);
                base_ += picture - heard;
                heard = picture;
            }
            firstHeard_ = heard;
            firstAt_ = now;
        }
        // An output that takes samples faster than it plays them keeps no
        // time: the clock never runs faster than the system clock from the
        // first sound, and the sound is held back.
        const double most = Most(now);
        if (heard > most + kSoundAheadSeconds)
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::min(heard - most - kSoundAheadSeconds, kMaxWaitSeconds)));
        clock_.Heard(std::min(heard, most), now);
        return delay;
    }

    double Most(Clock::Steady::time_point now) const { return firstHeard_ + Between(firstAt_, now); }

    SoundOutput& out_;
    Clock& clock_;
    const std::function<bool()> stopping_;
    const unsigned rate_;
    const unsigned channels_;
    const long most_;
    double base_ = 0;
    long written_ = 0;
    long cut_ = 0;
    bool heardAny_ = false;
    double firstHeard_ = 0;
    Clock::Steady::time_point firstAt_{};
};

// Converts the decoder's sound to what the output plays: interleaved signed
// 16-bit samples at the decoder's rate, in at most two channels.
class Resampler {
public:
    explicit Resampler(AVCodecContext& decoder)
        : rate_(static_cast<unsigned>(std::max(decoder.sample_rate, 0))),
          channels_(static_cast<unsigned>(std::clamp(decoder.ch_layout.nb_channels, 0, 2))) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, static_cast<int>(channels_));
        SwrContext* raw = nullptr;
        const bool set = rate_ > 0 && channels_ > 0 && rate_ <= 384000 &&
                         swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, static_cast<int>(rate_),
                                             &decoder.ch_layout, decoder.sample_fmt, decoder.sample_rate, 0,
                                             nullptr) >= 0;
        swr_.reset(raw);
        av_channel_layout_uninit(&layout);
        if (!set || !swr_ || swr_init(swr_.get()) < 0) swr_.reset();
    }

    // False for a sound it cannot convert.
    bool Ready() const { return swr_ != nullptr; }
    unsigned Rate() const { return rate_; }
    unsigned Channels() const { return channels_; }

    // Converts `count` samples of `in` (nullptr: what it still holds) and
    // gives how many frames Samples() now holds.
    int Convert(const std::uint8_t** in, int count) {
        const int room = swr_get_out_samples(swr_.get(), count);
        if (room <= 0) return 0;
        samples_.resize(static_cast<std::size_t>(room) * channels_);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples_.data())};
        return swr_convert(swr_.get(), out, room, in, count);
    }
    const std::int16_t* Samples() const { return samples_.data(); }

private:
    const unsigned rate_;
    const unsigned channels_;
    ff::Swr swr_;
    std::vector<std::int16_t> samples_;
};

}  // namespace

void AviDevice::SoundLoop() {
    AVCodecContext* decoder = input_.audio.get();
    Resampler resampler(*decoder);
    std::unique_ptr<SoundOutput> out = resampler.Ready() ? output_() : nullptr;
    if (!out || !out->Open(resampler.Rate(), resampler.Channels())) {
        soundPackets_.Abort();
        clock_.Release();
        return;
    }

    ff::Frame frame = ff::NewFrame();
    const double start = clock_.Now();
    SoundFeed feed(*out, clock_, [this] { return Stopping(); }, resampler.Rate(), resampler.Channels());
    feed.Begin(start);
    bool based = false;
    bool failed = !frame;

    auto play = [&](const std::uint8_t** in, int count) {
        const int got = resampler.Convert(in, count);
        if (got > 0 && !feed.Write(resampler.Samples(), got)) failed = true;
    };

    const AVStream& stream = *input_.format->streams[input_.audioIndex];
    const std::int64_t streamStart = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    auto hear = [&](const AVFrame& f) {
        if (!based && f.best_effort_timestamp != AV_NOPTS_VALUE) {
            // A sound that begins after the picture is led in by silence, so
            // the picture does not wait for it and then leap.
            const double own = (f.best_effort_timestamp - streamStart) * av_q2d(input_.audioBase);
            const double lead = std::clamp(own - start, 0.0, kMostLeadIn);
            if (lead > 0 && !feed.Silence(lead)) failed = true;
            feed.Begin(std::max(start, own));
        }
        based = true;
        if (!failed) play(const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
        return failed || Stopping() ? Step::Stop : Step::Go;
    };
    auto none = [](const AVPacket&) {};
    if (!failed && Decode(soundPackets_, decoder, frame.get(), hear, none) == Step::Done) {
        play(nullptr, 0);
        if (!failed) feed.Drain();
    }
    // The reader drops the sound of a failed output from now on.
    if (failed && !Stopping()) soundPackets_.Abort();
    // Whatever ended the sound, the picture goes on from where it was.
    if (!Stopping()) clock_.Release();
    out->Stop();
}

}  // namespace media
