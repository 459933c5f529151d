// Writes small AVI clips with the codecs of classic clip collections: the demo
// clips of the viewer and the fixtures of the media tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clips {

enum class Picture { None, Mpeg4, Mjpeg, Cinepak, MsVideo1 };
enum class Sound { None, Pcm, AdpcmIma, AdpcmMs };

// Fills one frame: 32-bit pixels in memory order blue, green, red, unused.
using Painter = std::function<void(std::uint8_t* pixels, int stride, int width, int height, int frame)>;

// How to make one clip: its codecs, size and length, and what its pictures
// and its sound hold.
struct ClipRecipe {
    Picture picture = Picture::Mpeg4;
    Sound sound = Sound::Pcm;
    int width = 64;
    int height = 48;
    int frames = 10;
    int fps = 25;
    int sampleRate = 22050;
    int channels = 1;
    double toneHz = 440;
    // Without video: how long the sound lasts, in samples.
    int soundSamples = 0;
    // Written as the picture's four-character code in place of the codec's
    // own, to make a clip whose codec nobody knows.
    std::uint32_t pictureTag = 0;
    // When set (bottom > top), frames after the first differ from the one
    // before only in the rows top..bottom-1: only those are converted anew.
    int changingTop = 0;
    int changingBottom = 0;
    // Frames of one colour that changes with the frame number when empty.
    Painter paint;
    // MPEG-4 only: B-frames between two reference frames. The chunks then
    // come in the order they are decoded, as XviD and DivX wrote them.
    int bFrames = 0;
    // Frames left out, each an empty chunk in its place (the "drop frames" of
    // old capture tools): the frame before stays up.
    std::vector<int> emptyFrames;
    // MPEG-4 only: frames written as a picture "not coded" (XviD's drop
    // frames), a chunk from which the decoder gives no picture.
    std::vector<int> notCodedFrames;
};

// False with a reason when the clip could not be written.
bool WriteClip(const std::string& path, const ClipRecipe& recipe, std::string* error = nullptr);

// The colour the default painter gives a frame, as 0xRRGGBB.
std::uint32_t DefaultColour(int frame);

}  // namespace clips
