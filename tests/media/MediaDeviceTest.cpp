// The AVI device through the service, on small generated clips, without a
// window and without a sound device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <vector>

#include "MediaTestUtil.h"

namespace {

using namespace mediatest;
using clips::Picture;
using clips::Sound;

// The service is built on the first call and then shared by the tests that use it, so no test may
// count on a fresh one. It is made without sound, which is why these tests run on a machine that
// has no sound device.
media::Service& Silent() {
    static const std::unique_ptr<media::Service> service = media::CreateAviService({.sound = false});
    return *service;
}

// EXPECT is used here because gtest's ASSERT macros need a function that returns void. A failed
// open is recorded and the function still returns, perhaps with a null pointer, so a caller must
// check the result before using it.
std::unique_ptr<media::Device> OpenOk(const std::string& path) {
    std::unique_ptr<media::Device> device;
    const std::uint32_t code = Silent().Open(path, device);
    EXPECT_EQ(code, media::kOk) << path;
    EXPECT_TRUE(device);
    return device;
}

// Polls the position every `every` until it has stayed at the length for a
// while; returns every value seen.
std::vector<std::uint32_t> PollToEnd(media::Device& d, std::chrono::milliseconds every,
                                     std::chrono::milliseconds limit = 8000ms) {
    std::vector<std::uint32_t> seen;
    // Counts polls in a row that read the length; any other value sets it back to 0. The third
    // such poll ends the wait, so a position that touches the end and slips back is kept in the
    // list and polling goes on. If the limit runs out first the list simply stops short, so
    // callers compare its last value with the length.
    int atEnd = 0;
    Until(
        [&] {
            seen.push_back(d.Position());
            atEnd = seen.back() == d.Length() ? atEnd + 1 : 0;
            return atEnd >= 3;
        },
        limit, every);
    return seen;
}

// 20 frames at 25 a second: 0.8 s of clip, short enough to play through in a test.
std::string Short() { return Clip("short.avi", Recipe(Picture::Mpeg4, Sound::Pcm, 20, 25)); }
// 250 frames at 25 a second: 10 s, so a test that closes it after a few frames surely closes it in
// mid-play.
std::string Long() { return Clip("long.avi", Recipe(Picture::Mpeg4, Sound::Pcm, 250, 25)); }

// ---------------------------------------------------------------- errors

TEST(MediaErrors, EveryCodeHasItsOwnPlainSentence) {
    const std::uint32_t codes[] = {media::kFileNotFound, media::kFileNotReadable, media::kNotMediaFile,
                                   media::kNoDecoder,    media::kNoStreams,       media::kDeviceNotOpen,
                                   media::kCannotWindow, media::kPlayFailed,      media::kBadVideo};
    std::set<std::string> texts;
    for (std::uint32_t code : codes) {
        std::string text;
        ASSERT_TRUE(Silent().ErrorText(code, text)) << code;
        ASSERT_FALSE(text.empty()) << code;
        // The error box adds the final period after a letter.
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text.back()))) << text;
        // The cast matters: the character tests are undefined for a negative char, which a byte
        // above 127 may be.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front()))) << text;
        texts.insert(text);
    }
    // The set drops duplicates, so the sizes agree only if no two codes share a sentence.
    EXPECT_EQ(texts.size(), std::size(codes));
}

TEST(MediaErrors, UnknownCodesHaveNoText) {
    for (std::uint32_t code : {1u, 274u, 300u, 0xFFFFFFFFu}) {
        std::string text = "untouched";
        EXPECT_FALSE(Silent().ErrorText(code, text)) << code;
    }
}

// A RIFF file built chunk by chunk, for files the muxer would never write.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    // The length goes lowest byte first, as RIFF wants: 300 is 0x12C and is written as 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
    s += body;
    // RIFF chunks start on even offsets, so an odd body gets a pad byte that the length does not
    // count. A body of 5 bytes makes a chunk of 14: 4 of id, 4 of length (reading 5), 5 of body
    // and 1 of padding.
    if (body.size() % 2) s += '\0';
    return s;
}

// A well-formed container with a main header and an empty list of frames, but no stream header. It
// gets past the signature check, so the open has to fail for want of streams and not for being
// another kind of file.
std::string AviWithoutStreams() {
    std::string avih(56, '\0');
    avih[0] = 0x40, avih[1] = 0x9C;  // 40000 us a frame
    // A LIST body starts with its own four-letter type, then come the chunks inside it. Chunk
    // needs the finished body to know its length, so the nesting is built from the inside out.
    const std::string hdrl = "hdrl" + Chunk("avih", avih);
    return Chunk("RIFF", "AVI " + Chunk("LIST", hdrl) + Chunk("LIST", "movi"));
}

// The path comes from a function so that each file is made when its case runs, under that case's
// trace, and not while the table is being filled.
struct OpenFailure {
    const char* what;
    std::function<std::string()> make;
    std::uint32_t code;
};

TEST(MediaOpen, EachFailureHasItsOwnCode) {
    const std::vector<OpenFailure> cases = {
        {"missing file", [] { return (TempDir() / "absent.avi").string(); }, media::kFileNotFound},
        {"missing folder", [] { return (TempDir() / "no" / "such.avi").string(); }, media::kFileNotFound},
        {"empty name", [] { return std::string(); }, media::kFileNotFound},
        {"a folder", [] { return TempDir().string(); }, media::kFileNotReadable},
        {"a pipe",
         [] {
             const auto p = TempDir() / "pipe.avi";
             // A blocking open of a pipe for reading waits for a writer, and none ever comes here,
             // so a service that did that would hang this test. If the pipe is already there the
             // call fails and the old pipe serves as well.
             mkfifo(p.c_str(), 0600);
             return p.string();
         },
         media::kFileNotReadable},
        {"empty file", [] { return WriteBytes("empty.avi", ""); }, media::kNotMediaFile},
        {"text", [] { return WriteBytes("text.avi", "just some words, not a clip\n"); }, media::kNotMediaFile},
        {"wave sound",
         [] { return WriteBytes("sound.avi", Chunk("RIFF", "WAVE" + Chunk("fmt ", std::string(16, '\1')))); },
         media::kNotMediaFile},
        {"header cut short", [] { return WriteBytes("cut.avi", ReadBytes(Short()).substr(0, 40)); },
         media::kNotMediaFile},
        {"unknown picture codec",
         [] {
             auto recipe = Recipe(Picture::Mpeg4, Sound::None, 5, 25);
             // The four letters are packed with the first in the lowest byte, the order in which a
             // codec tag stands in the file.
             recipe.pictureTag = 'Q' | ('Z' << 8) | ('Q' << 16) | ('Z' << 24);
             return Clip("unknown.avi", recipe);
         },
         media::kNoDecoder},
        {"no streams", [] { return WriteBytes("nostreams.avi", AviWithoutStreams()); }, media::kNoStreams},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        // A device handed in is closed by the open, whatever its outcome.
        std::unique_ptr<media::Device> device = OpenOk(Short());
        EXPECT_EQ(Silent().Open(path, device), c.code);
        EXPECT_FALSE(device);
    }
}

TEST(MediaOpen, UnreadableFileIsNotCalledMissing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const auto path = TempDir() / "locked.avi";
    // The short clip is shared with other tests, so a copy is locked in its place.
    fs::copy_file(Short(), path, fs::copy_options::overwrite_existing);
    // Mode 0 takes reading away from the owner too, while the file can still be found in its
    // folder: that is the difference between the two codes.
    chmod(path.c_str(), 0);
    std::unique_ptr<media::Device> device;
    EXPECT_EQ(Silent().Open(path.string(), device), media::kFileNotReadable);
}

// ---------------------------------------------------------------- positions

TEST(MediaPosition, RunsUpAndEndsExactlyAtTheLength) {
    struct Poll {
        const char* what;
        std::chrono::milliseconds every;
    };
    // A frame lasts 40 ms, so the slow poll steps over frames and the fast one sees nearly all of
    // them. The end must be exact either way.
    for (const Poll p : {Poll{"every 100 ms", 100ms}, Poll{"as fast as possible", 1ms}}) {
        SCOPED_TRACE(p.what);
        auto d = OpenOk(Short());
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Length(), 20u);
        EXPECT_TRUE(d->HasVideo());
        EXPECT_EQ(d->Position(), 0u);
        // Taken before Play, so the time measured covers the whole run. It also holds the extra
        // polls at the end, which is why it is checked from below only.
        const auto start = Steady::now();
        ASSERT_EQ(d->Play(), media::kOk);
        const auto seen = PollToEnd(*d, p.every);
        const double took = std::chrono::duration<double>(Steady::now() - start).count();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 20u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 20u);
        // Twenty frames at 25 a second cannot end before 0.8 s have passed.
        EXPECT_GE(took, 0.75);
        if (p.every == 1ms) {
            // Played, not jumped: nearly every frame index shows up.
            const std::set<std::uint32_t> distinct(seen.begin(), seen.end());
            // There are 21 possible values, 0 to 20; the margin allows for polls that wake late on
            // a busy machine.
            EXPECT_GE(distinct.size(), 15u);
        }
        // Once there, it stays there.
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(d->Position(), 20u);
    }
}

TEST(MediaPosition, PlayAfterTheEndStartsAgain) {
    auto d = OpenOk(Short());
    ASSERT_TRUE(d);
    d->Play();
    ASSERT_EQ(PollToEnd(*d, 10ms).back(), 20u);
    ASSERT_EQ(d->Play(), media::kOk);
    // Without this step the last check would pass on a clip that never restarted, since its
    // position would still read 20. In 300 ms a restarted clip gets through about 7 frames, so a
    // reading below 10 is there to be seen.
    EXPECT_TRUE(Until([&] { return d->Position() < 10; }, 300ms));
    EXPECT_EQ(PollToEnd(*d, 10ms).back(), 20u);
}

TEST(MediaPosition, SeekToStartWaitsAndHolds) {
    auto d = OpenOk(Short());
    ASSERT_TRUE(d);
    d->Play();
    ASSERT_TRUE(Until([&] { return d->Position() >= 5; }, 2000ms));
    // Mid-play and after the end alike.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(d->SeekToStart(), media::kOk);
        // Read with no wait in between: the seek must have taken effect by the time it returns.
        EXPECT_EQ(d->Position(), 0u);
        // Three frame times, enough for a clip that was still running to show it.
        std::this_thread::sleep_for(120ms);
        EXPECT_EQ(d->Position(), 0u) << "a seek does not play";
        d->Play();
        ASSERT_EQ(PollToEnd(*d, 10ms).back(), 20u);
    }
}

TEST(MediaPosition, PlayWhilePlayingGoesOn) {
    auto d = OpenOk(Short());
    ASSERT_TRUE(d);
    d->Play();
    ASSERT_TRUE(Until([&] { return d->Position() >= 8; }, 2000ms));
    const std::uint32_t before = d->Position();
    d->Play();
    // A Play that started over would read close to 0 here, well below the 8 already reached.
    EXPECT_GE(d->Position(), before);
    EXPECT_EQ(PollToEnd(*d, 10ms).back(), 20u);
}

// ---------------------------------------------------------------- frame order

// Ten frames a second, so a poll every millisecond sees each one.
clips::ClipRecipe Slow(int frames) { return Recipe(Picture::Mpeg4, Sound::Pcm, frames, 10); }

// Both ends are included: Range(0, 16) holds 17 numbers, the 16 frames and the end position.
std::set<std::uint32_t> Range(std::uint32_t from, std::uint32_t to) {
    std::set<std::uint32_t> all;
    for (std::uint32_t i = from; i <= to; ++i) all.insert(i);
    return all;
}

TEST(MediaFrames, EveryFrameIsPresentedInOrderUnderItsOwnNumber) {
    struct Case {
        const char* what;
        int bFrames;
    };
    for (const Case c : {Case{"no B-frames", 0}, Case{"one B-frame", 1}, Case{"two B-frames, as XviD wrote", 2}}) {
        SCOPED_TRACE(c.what);
        auto recipe = Slow(16);
        // With B-frames the file stores pictures in decoding order, which differs from the order
        // they are shown in, so a position taken from the stored order would run out of step.
        recipe.bFrames = c.bFrames;
        auto d = OpenOk(Clip("order" + std::to_string(c.bFrames) + ".avi", recipe));
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Length(), 16u);
        d->Play();
        const auto seen = PollToEnd(*d, 1ms);
        // The set compared below forgets order, so the order is checked here on the list itself.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        // Frame 0 as frame 0, the last as 15, then the count; none left out.
        EXPECT_EQ(std::set<std::uint32_t>(seen.begin(), seen.end()), Range(0, 16));
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(d->Position(), 16u);
    }
}

TEST(MediaFrames, AChunkWithoutAPictureKeepsTheFrameBeforeItUpForItsTime) {
    struct Case {
        const char* what;
        bool empty;
    };
    for (const Case c : {Case{"empty chunks", true}, Case{"pictures not coded", false}}) {
        SCOPED_TRACE(c.what);
        auto recipe = Slow(14);
        (c.empty ? recipe.emptyFrames : recipe.notCodedFrames) = {5, 6};
        auto d = OpenOk(Clip(std::string(c.empty ? "empty" : "not-coded") + "-chunks.avi", recipe));
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Length(), 14u);
        d->Play();
        std::vector<std::pair<std::uint32_t, Steady::time_point>> changes;
        Until(
            [&] {
                const std::uint32_t p = d->Position();
                // Only a changed value is stored, with the moment it was first seen, so the gap
                // between two entries is how long the first of them was up.
                if (changes.empty() || changes.back().first != p) changes.emplace_back(p, Steady::now());
                return p == 14;
            },
            8000ms, 1ms);
        std::set<std::uint32_t> seen;
        for (const auto& change : changes) seen.insert(change.first);
        // Chunks 5 and 6 bring no picture, so the position is expected to go from 4 straight to 7.
        std::set<std::uint32_t> expected = Range(0, 14);
        expected.erase(5);
        expected.erase(6);
        EXPECT_EQ(seen, expected);
        // Frame 4 stands for three frames' time: the clock never runs fast.
        for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
            if (changes[i].first != 4) continue;
            // Frames 4, 5 and 6 take 100 ms each, 300 ms in all; the 50 ms less allows for a late
            // poll.
            EXPECT_GE(changes[i + 1].second - changes[i].second, 250ms);
        }
    }
}

// ---------------------------------------------------------------- closing

TEST(MediaClose, WhilePlayingReturnsPromptlyWithNoThreadLeft) {
    // The clip is made before the count below, so making it cannot disturb the number of threads.
    const std::string path = Long();
    const int before = ThreadCount();
    auto d = OpenOk(path);
    ASSERT_TRUE(d);
    d->Play();
    ASSERT_TRUE(Until([&] { return d->Position() >= 3; }, 2000ms));
    // Shows that the count does see the device's threads; without it the equality at the end would
    // prove nothing.
    EXPECT_GT(ThreadCount(), before);
    const auto start = Steady::now();
    // Destroying the device must stop its threads and wait for them, since they are counted
    // straight after.
    d.reset();
    EXPECT_LT(Steady::now() - start, 300ms);
    EXPECT_EQ(ThreadCount(), before);
}

TEST(MediaClose, ASecondOpenClosesTheFirstClip) {
    // Both clips are written before the threads are counted.
    const std::string path = Long();
    const std::string second = Short();
    const int before = ThreadCount();
    std::unique_ptr<media::Device> device = OpenOk(path);
    ASSERT_TRUE(device);
    device->Play();
    ASSERT_TRUE(Until([&] { return device->Position() >= 2; }, 2000ms));
    ASSERT_EQ(Silent().Open(second, device), media::kOk);
    EXPECT_EQ(ThreadCount(), before) << "the first clip still runs";
    // 20 and not 250: the pointer now holds the second clip, which stands at its start until it is
    // played.
    EXPECT_EQ(device->Length(), 20u);
    EXPECT_EQ(device->Position(), 0u);
}

// ---------------------------------------------------------------- codecs

struct CodecCase {
    const char* name;
    Picture picture;
    Sound sound;
};

TEST(MediaCodecs, EachClassicCodecPlaysToItsEnd) {
    const CodecCase cases[] = {
        {"mpeg4-pcm", Picture::Mpeg4, Sound::Pcm},       {"mjpeg-imaadpcm", Picture::Mjpeg, Sound::AdpcmIma},
        {"cinepak-pcm", Picture::Cinepak, Sound::Pcm},   {"msvideo1-msadpcm", Picture::MsVideo1, Sound::AdpcmMs},
        {"mpeg4-silent", Picture::Mpeg4, Sound::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = OpenOk(Clip(std::string(c.name) + ".avi", Recipe(c.picture, c.sound, 12, 50)));
        // OpenOk has already recorded the failure, so the loop goes on and the other codecs still
        // get their turn.
        if (!d) continue;
        EXPECT_TRUE(d->HasVideo());
        EXPECT_EQ(d->Length(), 12u);
        d->Play();
        EXPECT_EQ(PollToEnd(*d, 5ms, 3000ms).back(), 12u);
    }
}

TEST(MediaCodecs, SoundAloneRunsOnTheClock) {
    auto recipe = Recipe(Picture::None, Sound::Pcm, 0, 25);
    recipe.sampleRate = 8000;
    recipe.soundSamples = 2400;  // 0.3 s
    auto d = OpenOk(Clip("sound-only.avi", recipe));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->HasVideo());
    EXPECT_EQ(d->SetWindow(nullptr), media::kCannotWindow);
    // The unit of a length without pictures is left open here: it must be above 0, and the
    // position must end on it.
    ASSERT_GT(d->Length(), 0u);
    d->Play();
    const auto seen = PollToEnd(*d, 5ms, 3000ms);
    EXPECT_EQ(seen.back(), d->Length());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// ---------------------------------------------------------------- sound

// ALSA's null device takes samples as fast as they come and reports no delay:
// it runs the whole sound path with nothing to hear, and its clock cannot be
// believed.
media::Service& NullSound() {
    // The configuration must be written and the variable set before the service can open ALSA, so
    // all three steps sit in one initialiser, which runs once on the first call.
    static const std::unique_ptr<media::Service> service = [] {
        const std::string conf = WriteBytes("asound-null.conf", "pcm.!default { type null }\n");
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        return media::CreateAviService({.sound = true});
    }();
    return *service;
}

TEST(MediaSound, ADeviceThatKeepsNoTimeDoesNotHurryThePicture) {
    std::unique_ptr<media::Device> d;
    ASSERT_EQ(NullSound().Open(Short(), d), media::kOk);
    const auto start = Steady::now();
    d->Play();
    const auto seen = PollToEnd(*d, 2ms);
    // The clip's own 0.8 s, less a little slack. A picture that followed this device's clock would
    // be through much sooner, because the samples are taken at once.
    EXPECT_GE(std::chrono::duration<double>(Steady::now() - start).count(), 0.75);
    EXPECT_EQ(seen.back(), 20u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Nothing may be skipped either: the picture keeps its pace without throwing frames away.
    EXPECT_EQ(d->DroppedFrames(), 0u);
}

TEST(MediaSound, CloseSilencesAtOnce) {
    for (const char* clip : {"long-pcm.avi", "long-adpcm.avi"}) {
        SCOPED_TRACE(clip);
        const auto sound = std::string(clip) == "long-pcm.avi" ? Sound::Pcm : Sound::AdpcmMs;
        const std::string path = Clip(clip, Recipe(Picture::Mpeg4, sound, 250, 25));
        const int before = ThreadCount();
        std::unique_ptr<media::Device> d;
        ASSERT_EQ(NullSound().Open(path, d), media::kOk);
        d->Play();
        ASSERT_TRUE(Until([&] { return d->Position() >= 4; }, 2000ms));
        const auto start = Steady::now();
        // Nearly all of the 10 s is still to come, so a close that played the sound out first
        // would miss the 300 ms limit.
        d.reset();
        EXPECT_LT(Steady::now() - start, 300ms);
        EXPECT_EQ(ThreadCount(), before);
    }
}

// ---------------------------------------------------------------- damage

TEST(MediaDamage, DamagedFilesAreRefusedOrPlayToTheirEnd) {
    const std::string good = ReadBytes(Clip("damage-source.avi", Recipe(Picture::Mpeg4, Sound::AdpcmIma, 15, 50)));
    ASSERT_GT(good.size(), 2000u);
    // A fixed seed, and the generator's raw numbers, which the C++ standard lays down: the same
    // damage comes back on each run, and a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> files;
    for (double keep : {0.1, 0.3, 0.5, 0.8, 0.97})
        files.emplace_back("cut at " + std::to_string(keep), good.substr(0, static_cast<std::size_t>(good.size() * keep)));
    for (int round = 0; round < 6; ++round) {
        // Each round starts again from the good file, so damage does not pile up. The offsets run
        // from 12 to the last byte, which spares the first 12: RIFF, the size and the AVI mark.
        std::string bytes = good;
        // Keep the signature so the damage reaches past the first check.
        for (int i = 0; i < 40; ++i) bytes[12 + random() % (bytes.size() - 12)] = static_cast<char>(random());
        files.emplace_back("scrambled " + std::to_string(round), bytes);
    }
    std::string noise = good.substr(0, 12);
    for (int i = 0; i < 4000; ++i) noise += static_cast<char>(random());
    files.emplace_back("noise after the signature", noise);

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const std::string path = WriteBytes("damaged" + std::to_string(i) + ".avi", files[i].second);
        std::unique_ptr<media::Device> d;
        const std::uint32_t code = Silent().Open(path, d);
        // Refusing a damaged file is a fair outcome, provided the code has a sentence to show and
        // no device is left behind.
        if (code != media::kOk) {
            std::string text;
            EXPECT_TRUE(Silent().ErrorText(code, text)) << code;
            EXPECT_FALSE(d);
            continue;
        }
        ASSERT_TRUE(d);
        // At the clip's own 50 frames a second, 200 frames take 4 s, which fits in the 6 s limit
        // below; the undamaged clip has 15.
        if (d->Length() > 200) continue;  // a header that lies about its length: not worth waiting for
        d->Play();
        // Frames may be lost or undecodable, but the position must still arrive at the length the
        // device reports, or whoever waits for the end would wait for good.
        EXPECT_EQ(PollToEnd(*d, 5ms, 6000ms).back(), d->Length());
    }
}

}  // namespace
