/*
 * Builds an AVI file from a recipe by driving FFmpeg's encoders and muxer. WriteClip opens up to
 * two encoders, writes the header, then walks the frames: one that is not skipped is painted on a
 * 32-bit canvas, converted to the encoder's pixel format and pushed through Drain, which hands the
 * packets to the muxer. After each frame the sound is brought up to that frame's end, so both
 * streams grow together. The encoders are flushed before the trailer. An Encoder with an empty ctx
 * stands for a track the clip lacks.
 */
#include "tools/makeclips/ClipWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "media/Ffmpeg.h"

namespace clips {

namespace ff = media::ff;

namespace {

// Keeps the reason if the caller asked for one and returns false, so a failing step can report and
// leave in one statement.
struct Fail {
    std::string* error;
    bool operator()(const std::string& why) const {
        if (error) *error = why;
        return false;
    }
};

// An output context is freed, and its file closed, otherwise than the
// device's input ones.
struct OutputCloser {
    // avformat_free_context does not close the file, so pb is closed first. It is still null when
    // setup fails before avio_open.
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

struct Encoder {
    ff::Codec ctx;
    AVStream* stream = nullptr;
};

AVCodecID PictureCodec(Picture p) {
    switch (p) {
        case Picture::Mpeg4: return AV_CODEC_ID_MPEG4;
        case Picture::Mjpeg: return AV_CODEC_ID_MJPEG;
        case Picture::Cinepak: return AV_CODEC_ID_CINEPAK;
        case Picture::MsVideo1: return AV_CODEC_ID_MSVIDEO1;
        case Picture::None: break;
    }
    return AV_CODEC_ID_NONE;
}

AVCodecID SoundCodec(Sound s) {
    switch (s) {
        case Sound::Pcm: return AV_CODEC_ID_PCM_S16LE;
        case Sound::AdpcmIma: return AV_CODEC_ID_ADPCM_IMA_WAV;
        case Sound::AdpcmMs: return AV_CODEC_ID_ADPCM_MS;
        case Sound::None: break;
    }
    return AV_CODEC_ID_NONE;
}

AVPixelFormat PixelFormatFor(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MJPEG: return AV_PIX_FMT_YUVJ420P;
        case AV_CODEC_ID_CINEPAK: return AV_PIX_FMT_RGB24;
        case AV_CODEC_ID_MSVIDEO1: return AV_PIX_FMT_RGB555;
        default: return AV_PIX_FMT_YUV420P;
    }
}

// Sends one frame, or null to flush, and writes out the packets the encoder has ready. EAGAIN
// means it wants another frame first, so one call may write no packet or several; AVERROR_EOF ends
// a flush, after which the encoder takes no more frames.
bool Drain(AVFormatContext* out, Encoder& enc, AVFrame* frame, AVPacket* packet) {
    if (avcodec_send_frame(enc.ctx.get(), frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(enc.ctx.get(), packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The encoder counts in frames or samples, but the muxer may have chosen another unit for
        // the stream when the header was written.
        av_packet_rescale_ts(packet, enc.ctx->time_base, enc.stream->time_base);
        packet->stream_index = enc.stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
}

// An MPEG-4 picture header that says the picture is not coded: a P picture
// at `frame` with the time fields an encoder at `fps` writes, nothing more.
std::vector<std::uint8_t> NotCodedPicture(int frame, int fps) {
    std::vector<std::uint8_t> bytes = {0x00, 0x00, 0x01, 0xB6};
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) bytes.push_back(static_cast<std::uint8_t>(bits)), bits = 0, count = 0;
        }
    };
    // The field is just wide enough for 0..fps-1, at least one bit: 25 frames a second need 5
    // bits. Frame 7 then gives 0101 0011 1100 and four ones of stuffing, the bytes 53 CF.
    int timeBits = 1;
    while ((1 << timeBits) < fps) ++timeBits;
    put(1, 2);  // a P picture
    put(0, 1);  // within the same second
    put(1, 1);
    put(static_cast<std::uint32_t>(frame % fps), timeBits);
    put(1, 1);
    put(0, 1);  // not coded
    put(0, 1);  // stuffing: a zero, then ones to the byte's end
    while (count != 0) put(1, 1);
    return bytes;
}

}  // namespace

std::uint32_t DefaultColour(int frame) {
    static const std::uint32_t kColours[] = {0xE03020, 0x20B040, 0x3050E0, 0xE0D030, 0xD040D0, 0x30D0D0};
    return kColours[static_cast<unsigned>(frame) % 6];
}

// Returns false at the first step that fails. The file is created only after the encoders have
// opened, so refused settings leave path untouched, while a later failure leaves a partial file
// there.
bool WriteClip(const std::string& path, const ClipRecipe& recipe, std::string* error) {
    const Fail fail{error};
    if (recipe.picture == Picture::None && recipe.sound == Sound::None) return fail("nothing to write");

    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "avi", path.c_str()) < 0) return fail("no AVI muxer");
    std::unique_ptr<AVFormatContext, OutputCloser> out(rawOut);
    // A made-up picture code is outside the muxer's own table of codes.
    if (recipe.pictureTag) out->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

    Encoder video;
    Encoder audio;
    if (recipe.picture != Picture::None) {
        const AVCodec* codec = avcodec_find_encoder(PictureCodec(recipe.picture));
        if (!codec) return fail("no picture encoder");
        video.ctx.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *video.ctx;
        c.width = recipe.width;
        c.height = recipe.height;
        c.time_base = AVRational{1, recipe.fps};
        c.framerate = AVRational{recipe.fps, 1};
        c.pix_fmt = PixelFormatFor(codec->id);
        c.gop_size = 50;
        c.max_b_frames = codec->id == AV_CODEC_ID_MPEG4 ? recipe.bFrames : 0;
        c.thread_count = 1;
        // Constant quality: with this flag the encoder holds the quantiser at 4 instead of aiming
        // at a bit rate. global_quality is in lambda units, hence the factor.
        if (codec->id == AV_CODEC_ID_MPEG4 || codec->id == AV_CODEC_ID_MJPEG) {
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * 4;
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(&c, codec, nullptr) < 0) return fail("picture encoder refused the settings");
        video.stream = avformat_new_stream(out.get(), nullptr);
        video.stream->time_base = c.time_base;
        // Copied only after opening, when the encoder's extra data exists. The copy also sets
        // codec_tag, so the recipe's own code must be put in after it.
        avcodec_parameters_from_context(video.stream->codecpar, &c);
        if (recipe.pictureTag) video.stream->codecpar->codec_tag = recipe.pictureTag;
    }
    if (recipe.sound != Sound::None) {
        const AVCodec* codec = avcodec_find_encoder(SoundCodec(recipe.sound));
        if (!codec) return fail("no sound encoder");
        audio.ctx.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *audio.ctx;
        c.sample_rate = recipe.sampleRate;
        av_channel_layout_default(&c.ch_layout, recipe.channels);
        // The encoder's first listed format is taken, planar or interleaved. The filling loop
        // below writes 16-bit samples, so a codec added to SoundCodec must list a 16-bit format
        // first.
        c.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c.time_base = AVRational{1, recipe.sampleRate};
        if (avcodec_open2(&c, codec, nullptr) < 0) return fail("sound encoder refused the settings");
        audio.stream = avformat_new_stream(out.get(), nullptr);
        audio.stream->time_base = c.time_base;
        avcodec_parameters_from_context(audio.stream->codecpar, &c);
    }

    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create " + path);
    if (avformat_write_header(out.get(), nullptr) < 0) return fail("cannot write the header");

    ff::Packet packet = ff::NewPacket();
    ff::Frame picture;
    ff::Frame sound;
    std::vector<std::uint8_t> canvas;
    const int stride = recipe.width * 4;
    ff::Sws sws;
    if (video.ctx) {
        picture = ff::NewFrame();
        picture->format = video.ctx->pix_fmt;
        picture->width = recipe.width;
        picture->height = recipe.height;
        if (av_frame_get_buffer(picture.get(), 0) < 0) return fail("out of memory");
        canvas.resize(static_cast<std::size_t>(stride) * recipe.height);
        sws.reset(sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_BGRA, recipe.width, recipe.height,
                                 video.ctx->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws) return fail("no converter");
    }
    // Rows of a 4:2:0 picture go in pairs, so the band is widened to even rows.
    const int bandTop = std::max(0, recipe.changingTop & ~1);
    // The top rounds down and the bottom up: 5 and 9 become 4 and 10. The default zeros leave no
    // band.
    const int bandBottom = std::min(recipe.height, (recipe.changingBottom + 1) & ~1);
    ff::Sws bandSws;
    // If this converter cannot be made, bandSws stays empty and frames are converted whole, so
    // that is no error.
    if (video.ctx && video.ctx->pix_fmt == AV_PIX_FMT_YUV420P && bandBottom > bandTop)
        bandSws.reset(sws_getContext(recipe.width, bandBottom - bandTop, AV_PIX_FMT_BGRA, recipe.width,
                                     bandBottom - bandTop, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr));
    std::int64_t totalSamples = 0;
    int chunk = 0;
    if (audio.ctx) {
        // With pictures the sound lasts as long as they do: 10 frames at 25 a second and 22050 Hz
        // make 8820 samples. The cast keeps the product from overflowing an int in long clips.
        totalSamples = video.ctx ? static_cast<std::int64_t>(recipe.frames) * recipe.sampleRate / recipe.fps
                                 : recipe.soundSamples;
        chunk = audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
        sound = ff::NewFrame();
        sound->format = audio.ctx->sample_fmt;
        sound->nb_samples = chunk;
        av_channel_layout_copy(&sound->ch_layout, &audio.ctx->ch_layout);
        sound->sample_rate = recipe.sampleRate;
        if (av_frame_get_buffer(sound.get(), 0) < 0) return fail("out of memory");
    }

    std::int64_t samplesDone = 0;
    // Writes chunks until at least `until` samples are out, so it may run ahead by less than one
    // chunk. At 882 samples a picture and chunks of 1024, the first seven pictures bring one chunk
    // each and the eighth none, since 7168 are done and only 7056 are asked for.
    auto writeSoundUpTo = [&](std::int64_t until) {
        while (samplesDone < until) {
            // The encoder may still hold a reference to the last chunk's buffer; this gives the
            // frame one of its own before it is overwritten.
            if (av_frame_make_writable(sound.get()) < 0) return false;
            const int n = static_cast<int>(std::min<std::int64_t>(chunk, totalSamples - samplesDone));
            if (n <= 0) return true;
            // Fixed-size encoders want whole frames: the tail is padded with silence.
            const bool fixed = !(audio.ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
                               audio.ctx->frame_size > 0;
            sound->nb_samples = fixed ? chunk : n;
            for (int i = 0; i < sound->nb_samples; ++i) {
                // Time runs from the start of the clip, not of the chunk, so the sine goes on
                // without a jump at chunk borders.
                const double t = static_cast<double>(samplesDone + i) / recipe.sampleRate;
                const std::int16_t v =
                    i < n ? static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * recipe.toneHz * t)) : 0;
                for (int ch = 0; ch < recipe.channels; ++ch) {
                    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sound->format)))
                        reinterpret_cast<std::int16_t*>(sound->extended_data[ch])[i] = v;
                    else
                        reinterpret_cast<std::int16_t*>(sound->data[0])[i * recipe.channels + ch] = v;
                }
            }
            sound->pts = samplesDone;
            // Padding is not counted, so the total is reached exactly.
            samplesDone += n;
            if (!Drain(out.get(), audio, sound.get(), packet.get())) return false;
        }
        return true;
    };

    const int frames = video.ctx ? recipe.frames : 0;
    for (int f = 0; f < frames; ++f) {
        // The packet is made by hand and goes to the muxer past the encoder, which never sees this
        // frame. With other codecs the list has no effect and the frame is handled as usual.
        if (std::find(recipe.notCodedFrames.begin(), recipe.notCodedFrames.end(), f) != recipe.notCodedFrames.end() &&
            video.ctx->codec_id == AV_CODEC_ID_MPEG4) {
            const std::vector<std::uint8_t> vop = NotCodedPicture(f, recipe.fps);
            if (av_new_packet(packet.get(), static_cast<int>(vop.size())) < 0) return fail("out of memory");
            std::copy(vop.begin(), vop.end(), packet->data);
            packet->pts = packet->dts = av_rescale_q(f, video.ctx->time_base, video.stream->time_base);
            packet->stream_index = video.stream->index;
            if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return fail("cannot write a picture");
            // f + 1 marks the end of this picture. The branches that skip the encoder do this too,
            // or the sound would fall behind the pictures.
            if (audio.ctx && !writeSoundUpTo(static_cast<std::int64_t>(f + 1) * recipe.sampleRate / recipe.fps))
                return fail("sound encoding failed");
            continue;
        }
        if (std::find(recipe.emptyFrames.begin(), recipe.emptyFrames.end(), f) != recipe.emptyFrames.end()) {
            // The muxer fills the gap in the timestamps with an empty chunk.
            if (audio.ctx && !writeSoundUpTo(static_cast<std::int64_t>(f + 1) * recipe.sampleRate / recipe.fps))
                return fail("sound encoding failed");
            continue;
        }
        // The canvas keeps its content between calls, so a painter may redraw just the rows that
        // change. It is not called for the frames skipped above.
        if (recipe.paint) {
            recipe.paint(canvas.data(), stride, recipe.width, recipe.height, f);
        } else {
            const std::uint32_t c = DefaultColour(f);
            for (int y = 0; y < recipe.height; ++y) {
                std::uint8_t* row = canvas.data() + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < recipe.width; ++x) {
                    row[4 * x] = c & 0xFF;
                    row[4 * x + 1] = (c >> 8) & 0xFF;
                    row[4 * x + 2] = (c >> 16) & 0xFF;
                    row[4 * x + 3] = 0xFF;
                }
            }
        }
        // The encoder may still hold the last picture. A copy made here carries the old rows
        // along, which the band conversion needs, as it rewrites only its own.
        if (av_frame_make_writable(picture.get()) < 0) return fail("out of memory");
        if (f > 0 && bandSws) {
            const std::uint8_t* src[1] = {canvas.data() + static_cast<std::size_t>(bandTop) * stride};
            // The two colour planes have half the rows: a band from row 260 starts at row 130
            // there. An odd top would not line up.
            std::uint8_t* dst[3] = {picture->data[0] + bandTop * picture->linesize[0],
                                    picture->data[1] + bandTop / 2 * picture->linesize[1],
                                    picture->data[2] + bandTop / 2 * picture->linesize[2]};
            sws_scale(bandSws.get(), src, &stride, 0, bandBottom - bandTop, dst, picture->linesize);
        } else {
            const std::uint8_t* src[1] = {canvas.data()};
            sws_scale(sws.get(), src, &stride, 0, recipe.height, picture->data, picture->linesize);
        }
        // Skipped frames leave a gap in these numbers, so later pictures keep their true time.
        picture->pts = f;
        if (!Drain(out.get(), video, picture.get(), packet.get())) return fail("picture encoding failed");
        if (audio.ctx && !writeSoundUpTo(static_cast<std::int64_t>(f + 1) * recipe.sampleRate / recipe.fps))
            return fail("sound encoding failed");
    }
    if (audio.ctx && !writeSoundUpTo(totalSamples)) return fail("sound encoding failed");
    // A null frame makes the encoder give up the pictures it holds back, as it does with B-frames.
    // This must come before the trailer, which ends the stream of packets.
    if (video.ctx && !Drain(out.get(), video, nullptr, packet.get())) return fail("picture encoding failed");
    if (audio.ctx && !Drain(out.get(), audio, nullptr, packet.get())) return fail("sound encoding failed");
    if (av_write_trailer(out.get()) < 0) return fail("cannot finish the file");
    return true;
}

}  // namespace clips
