// The picture class for GIF files (versions 87a and 89a).
#pragma once

#include <QImage>

#include "vcl/Graphics.h"

namespace gif {

// Holds the first frame of a GIF, decoded once when the bytes are read, on a
// canvas of the logical screen's size. Drawing only copies pixels.
class TGIFImage : public vcl::TGraphic {
public:
    // Limits on what a file may ask us to allocate: far above any picture a
    // window shows, far below what would exhaust memory.
    static constexpr int kMaxSide = 16384;
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;

    void ReadData(const std::uint8_t* data, std::size_t size) override;
    int Width() const override { return opaque_.width(); }
    int Height() const override { return opaque_.height(); }
    void SetTransparent(bool value) override;
    void Draw(QPainter& painter, int x, int y) const override;

    // The decoded canvas as drawn with Transparent off.
    const QImage& Image() const { return opaque_; }

private:
    void BuildMasked();

    QImage opaque_;       // every pixel in its own colour
    QImage transparent_;  // 1 where the frame has its transparent colour; null when it names none
    QImage masked_;       // the canvas with those pixels see-through, built only when asked for
};

}  // namespace gif
