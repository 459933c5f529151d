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

}  // namespace

std::uint32_t OpenInput(const std::string& fileName, Input& input) {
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
    ff::Format format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return kNotMediaFile;

    const AVCodec* videoDecoder = nullptr;
    const AVCodec* audioDecoder = nullptr;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &audioDecoder, 0);
    const bool videoUndecodable = video == AVERROR_DECODER_NOT_FOUND;
    const bool audioUndecodable = audio == AVERROR_DECODER_NOT_FOUND;
    if (video < 0 && audio < 0) return (videoUndecodable || audioUndecodable) ? kNoDecoder : kNoStreams;
    if (videoUndecodable) return kNoDecoder;

    if (video >= 0) {
        const AVStream& st = *format->streams[video];
        const AVCodecParameters& par = *st.codecpar;
        if (par.width < 1 || par.height < 1 || par.width > kMaxSide || par.height > kMaxSide)
            return kBadVideo;
        AVRational rate = st.avg_frame_rate;
        if (!Sane(rate)) rate = st.r_frame_rate;
        if (!Sane(rate) && Sane(st.time_base)) rate = av_inv_q(st.time_base);
        if (!Sane(rate) || av_q2d(rate) > kMaxFrameRate || av_q2d(rate) < 1.0 / 3600) return kBadVideo;
        if (!Sane(st.time_base)) return kBadVideo;
        input.video = OpenDecoder(st, *videoDecoder);
        if (!input.video) return kNoDecoder;
        input.videoIndex = video;
        input.videoBase = st.time_base;
        input.frameRate = rate;
        input.videoStart = st.start_time != AV_NOPTS_VALUE ? st.start_time : 0;
        input.width = par.width;
        input.height = par.height;
        std::int64_t frames = st.nb_frames;
        if (frames <= 0 && st.duration > 0) frames = av_rescale_q(st.duration, st.time_base, av_inv_q(rate));
        if (frames <= 0 && format->duration > 0)
            frames = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, av_inv_q(rate));
        input.length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(frames, 0, kNoPosition - 1));
    }
    if (audio >= 0) {
        const AVStream& st = *format->streams[audio];
        input.audio = OpenDecoder(st, *audioDecoder);
        if (input.audio && Sane(st.time_base)) {
            input.audioIndex = audio;
            input.audioBase = st.time_base;
        } else {
            input.audio.reset();
            // A picture without its sound still plays; sound alone cannot.
            if (video < 0) return kNoDecoder;
        }
        if (video < 0) {
            std::int64_t units = st.duration;
            if (units <= 0 && format->duration > 0)
                units = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, st.time_base);
            input.length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(units, 0, kNoPosition - 1));
        }
    }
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

int AviDevice::Interrupted(void* self) { return static_cast<AviDevice*>(self)->stop_.load() ? 1 : 0; }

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
    if (running_.load()) return kOk;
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
    stop_.store(false);
    soundGone_.store(!output_ || input_.audioIndex < 0);
    dropped_.store(0);
    videoPackets_.Reset();
    soundPackets_.Reset();
    const double start = HasVideo() ? position_.load() * frameSeconds_
                                    : position_.load() * av_q2d(input_.audioBase);
    clock_.Start(start, !soundGone_.load());
    running_.store(true);
    reader_ = std::thread(&AviDevice::ReadLoop, this);
    video_ = std::thread(HasVideo() ? &AviDevice::VideoLoop : &AviDevice::ClockLoop, this);
    if (!soundGone_.load()) soundThread_ = std::thread(&AviDevice::SoundLoop, this);
}

void AviDevice::StopRun() {
    {
        std::lock_guard lock(wakeMutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    videoPackets_.Abort();
    soundPackets_.Abort();
    for (std::thread* t : {&reader_, &video_, &soundThread_})
        if (t->joinable()) t->join();
    running_.store(false);
}

void AviDevice::ReadLoop() {
    AVFormatContext* format = input_.format.get();
    int retries = 0;
    while (!stop_.load()) {
        ff::Packet packet = ff::NewPacket();
        if (!packet) break;
        const int r = av_read_frame(format, packet.get());
        if (r == AVERROR(EAGAIN) && ++retries < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r < 0) break;
        retries = 0;
        if (packet->stream_index == input_.videoIndex) {
            videoPackets_.Put(std::move(packet));
        } else if (packet->stream_index == input_.audioIndex && !soundGone_.load()) {
            soundPackets_.Put(std::move(packet));
        }
    }
    videoPackets_.End();
    soundPackets_.End();
}

bool AviDevice::WaitFor(double seconds) {
    std::unique_lock lock(wakeMutex_);
    for (;;) {
        if (stop_.load()) return false;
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

}  // namespace

void AviDevice::VideoLoop() {
    AVCodecContext* decoder = input_.video.get();
    ff::Frame frame = ff::NewFrame();
    if (!frame) return Finish();
    const std::uint32_t length = length_.load();
    const AVRational frameBase = av_inv_q(input_.frameRate);
    const std::int64_t first = position_.load();
    std::int64_t last = first - 1;

    // The frame number of each chunk the decoder has taken and not yet given
    // a picture for. An AVI holds one frame a chunk, in the order they are
    // shown; a decoder with B-frames gives its pictures out later than their
    // chunks, but in that order, so each picture is the earliest chunk still
    // waiting. (Its own timestamp is that of a later chunk.) An empty chunk
    // never reaches the decoder and leaves its number out.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> waiting;
    std::int64_t lastTaken = first - 1;
    auto taken = [&](const AVPacket& p) {
        const std::int64_t ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        lastTaken = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - input_.videoStart, input_.videoBase, frameBase)
                                         : lastTaken + 1;
        waiting.push(lastTaken);
        // No decoder holds back this many pictures: the oldest numbers are
        // of chunks that gave none (damaged ones).
        if (waiting.size() > kMostWaitingChunks) waiting.pop();
    };

    auto show = [&](const AVFrame& f) {
        // A chunk that gave no picture (a frame "not coded", kept up from
        // the one before) leaves its number behind. The picture's own
        // timestamp, less the pictures the decoder holds back, is never past
        // its true number, so numbers before it are such leftovers.
        std::int64_t own = std::numeric_limits<std::int64_t>::min();
        if (f.best_effort_timestamp != AV_NOPTS_VALUE)
            own = av_rescale_q(f.best_effort_timestamp - input_.videoStart, input_.videoBase, frameBase) -
                  decoder->has_b_frames;
        while (!waiting.empty() && waiting.top() < own) waiting.pop();
        std::int64_t index = std::max(last + 1, own);
        if (!waiting.empty()) {
            index = waiting.top();
            waiting.pop();
        }
        // Before the start of this run, or a repeat: nothing to show.
        if (index < first || index <= last) return Step::Go;
        if (length > 0 && index >= length) return Step::Done;
        const double due = index * frameSeconds_;
        bool converted = false;
        if (store_->Seen()) {
            // A picture already a whole frame late is not worth its
            // conversion; the last one is always shown.
            if (clock_.Now() > due + frameSeconds_ && (length == 0 || index + 1 < length)) {
                dropped_.fetch_add(1);
            } else {
                Convert(f);
                converted = true;
            }
        }
        if (!WaitFor(due)) return Step::Stop;
        if (converted) store_->Present();
        last = index;
        position_.store(static_cast<std::uint32_t>(index));
        return Step::Go;
    };

    Step step = Step::Go;
    while (step == Step::Go) {
        ff::Packet packet;
        const PacketQueue::Got got = videoPackets_.Take(packet);
        if (got == PacketQueue::Got::Aborted) return;
        step = Feed(decoder, got == PacketQueue::Got::Packet ? packet.get() : nullptr, frame.get(), show, taken);
    }
    if (step == Step::Stop) return;
    if (length == 0 && last >= 0)
        length_.store(static_cast<std::uint32_t>(std::min<std::int64_t>(last + 1, kNoPosition - 1)));
    Finish();
}

void AviDevice::ClockLoop() { Finish(); }

void AviDevice::Finish() {
    const std::uint32_t length = length_.load();
    const double end = HasVideo() ? length * frameSeconds_ : length * av_q2d(input_.audioBase);
    const double unit = HasVideo() ? frameSeconds_ : av_q2d(input_.audioBase);
    if (!HasVideo()) {
        // Without pictures the position follows the clock in the sound's units.
        while (!stop_.load() && clock_.Now() < end) {
            const double now = clock_.Now();
            position_.store(static_cast<std::uint32_t>(std::clamp<double>(now / unit, 0, length > 0 ? length - 1 : 0)));
            if (!WaitFor(std::min(end, now + 0.01))) return;
        }
    }
    if (!WaitFor(end)) return;
    position_.store(length);
    running_.store(false);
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
    SoundFeed(SoundOutput& out, Clock& clock, const std::atomic<bool>& stop, unsigned rate, unsigned channels)
        : out_(out), clock_(clock), stop_(stop), rate_(rate), channels_(channels),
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
            if (stop_.load()) return false;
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
        while (!stop_.load() && Clock::Steady::now() < limit) {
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
    const std::atomic<bool>& stop_;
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

}  // namespace

void AviDevice::SoundLoop() {
    AVCodecContext* decoder = input_.audio.get();
    const unsigned rate = static_cast<unsigned>(std::max(decoder->sample_rate, 0));
    const unsigned channels = static_cast<unsigned>(std::clamp(decoder->ch_layout.nb_channels, 0, 2));
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, static_cast<int>(channels));
    SwrContext* rawSwr = nullptr;
    const bool ready = rate > 0 && channels > 0 && rate <= 384000 &&
                       swr_alloc_set_opts2(&rawSwr, &layout, AV_SAMPLE_FMT_S16, static_cast<int>(rate),
                                           &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0,
                                           nullptr) >= 0;
    ff::Swr swr(rawSwr);
    av_channel_layout_uninit(&layout);
    std::unique_ptr<SoundOutput> out = ready ? output_() : nullptr;
    if (!ready || !swr || swr_init(swr.get()) < 0 || !out || !out->Open(rate, channels)) {
        soundGone_.store(true);
        soundPackets_.Abort();
        clock_.Release();
        return;
    }

    ff::Frame frame = ff::NewFrame();
    std::vector<std::int16_t> samples;
    const double start = clock_.Now();
    SoundFeed feed(*out, clock_, stop_, rate, channels);
    feed.Begin(start);
    bool based = false;
    bool failed = !frame;

    auto play = [&](const std::uint8_t** in, int count) {
        const int room = swr_get_out_samples(swr.get(), count);
        if (room <= 0) return;
        samples.resize(static_cast<std::size_t>(room) * channels);
        std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
        const int got = swr_convert(swr.get(), outPlanes, room, in, count);
        if (got > 0 && !feed.Write(samples.data(), got)) failed = true;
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
        return failed || stop_.load() ? Step::Stop : Step::Go;
    };
    auto none = [](const AVPacket&) {};
    for (Step step = failed ? Step::Stop : Step::Go; step == Step::Go;) {
        ff::Packet packet;
        const PacketQueue::Got got = soundPackets_.Take(packet);
        if (got == PacketQueue::Got::Aborted) break;
        step = Feed(decoder, got == PacketQueue::Got::Packet ? packet.get() : nullptr, frame.get(), hear, none);
        if (step == Step::Done) {
            play(nullptr, 0);
            if (!failed) feed.Drain();
        }
    }
    if (failed && !stop_.load()) {
        soundGone_.store(true);
        soundPackets_.Abort();
    }
    // Whatever ended the sound, the picture goes on from where it was.
    if (!stop_.load()) clock_.Release();
    out->Stop();
}

}  // namespace media
