// Pictures: the abstract graphic, the registry of picture classes, and the
// picture container that picture controls hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace vcl {

// A picture class. Subclasses decode their bytes in ReadData and draw the
// decoded image on request; drawing never decodes.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Reads the picture from exactly `size` bytes. Throws EReadError with the
    // class's own message when the bytes cannot be decoded.
    virtual void ReadData(const std::uint8_t* data, std::size_t size) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value) { transparent_ = value; }
    // Draws the picture at natural size with its top-left corner at (x, y).
    virtual void Draw(QPainter& painter, int x, int y) const = 0;

private:
    bool transparent_ = false;
};

using GraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// The registry of picture classes (class name, file extension, factory).
// Lookups by class name are exact and go from the last registered to the first.
class TFileFormatsList {
public:
    static TFileFormatsList& Instance();
    void Add(const std::string& className, const std::string& extension, GraphicFactory factory);
    // nullptr when no registered class bears this exact name.
    const GraphicFactory* FindClassName(const std::string& className) const;
    const GraphicFactory* FindExt(const std::string& extension) const;
    // Tests register and remove classes of their own.
    void Remove(const std::string& className);

private:
    struct Entry {
        std::string className, extension;
        GraphicFactory factory;
    };
    std::vector<Entry> entries_;
};

}  // namespace vcl
