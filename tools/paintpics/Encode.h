// Writing what the painter drew: GIF pictures with the window's fixed
// structure, and a 16-colour icon.
#pragma once

#include <QImage>
#include <QString>

// Reduces the image to 256 colours and writes it as a one-frame GIF89a whose
// colour index 1 is pure white and named transparent. Throws
// std::runtime_error on failure.
void WritePictureGif(const QImage& image, const QString& path);

// Writes a 32x32 icon file of one 4-bit image with its AND mask. Pixels with
// alpha below one half are transparent; every other pixel takes the nearest
// colour of the standard 16-colour palette.
void WriteIcon16(const QImage& image, const QString& path);
