#include "flash/FlashControl.h"

#include "flash/Movie.h"

#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace flash {
namespace {

constexpr std::uint8_t kMagic[4] = {'O', 'V', 'F', 'C'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint32_t kOwnBackground = 0xFFFFFFFFu;

// A movie file larger than this is taken as unreadable.
constexpr off_t kMaxFile = 64 << 20;

// The bytes of the movie file, or nothing when it is not a regular file we
// may read. The open does not wait: a FIFO with no writer would otherwise hold
// the start for ever, and the descriptor, not the name, is what gets checked,
// so nothing can be swapped in between.
std::optional<std::vector<std::uint8_t>> ReadMovieFile(const std::u16string& path) {
    if (path.empty()) return std::nullopt;
    QByteArray name = QFile::encodeName(QString::fromUtf16(path.data(), static_cast<qsizetype>(path.size())));
    // Opening some devices does something (a tape rewinds, a modem line
    // rises): what the name shows as no regular file is not even opened.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile) return std::nullopt;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    // Read as long as it was when opened: a file that grows meanwhile is not
    // followed past that.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The box: draws the movie's current frame, kept in a picture so that an
// expose of the box costs a copy, and moves the movie on at its frame rate.
class MovieBox : public QWidget {
public:
    MovieBox(QWidget* parent, const ControlData& state, std::shared_ptr<Movie> movie)
        : QWidget(parent), state_(state), movie_(std::move(movie)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
        Start();
    }

    void SetMovie(std::shared_ptr<Movie> movie) {
        timer_->stop();
        movie_ = std::move(movie);
        frame_ = QImage();
        under_ = QImage();
        split_ = 0;
        Start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qreal dpr = devicePixelRatioF();
        QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (frame_.size() != pixels) Draw(pixels, dpr);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), frame_);
    }

private:
    std::optional<QColor> OverrideBackground() const {
        if (state_.background == kOwnBackground) return std::nullopt;
        return QColor::fromRgb(state_.background & 0xFFFFFFu);
    }

    // The objects below the lowest depth that moves are drawn once into
    // `under_`; each frame starts from a copy of it and draws the rest.
    void Draw(QSize pixels, qreal dpr) {
        QRectF box(QPointF(0, 0), QSizeF(size()));
        bool antialias = state_.quality != 0;
        if (!movie_) {
            frame_ = QImage(pixels, QImage::Format_RGB32);
            frame_.setDevicePixelRatio(dpr);
            QPainter p(&frame_);
            p.fillRect(box, OverrideBackground().value_or(palette().color(QPalette::Window)));
            return;
        }
        OnPoolThread([&] {
            if (under_.size() != pixels) {
                under_ = QImage(pixels, QImage::Format_RGB32);  // opaque, as the window is: a plain copy
                under_.setDevicePixelRatio(dpr);
                QPainter p(&under_);
                movie_->RenderLayers(p, box, OverrideBackground(), antialias, 0, split_, true);
            }
            frame_ = under_.copy();
            QPainter p(&frame_);
            movie_->RenderLayers(p, box, OverrideBackground(), antialias, split_, std::numeric_limits<int>::max(),
                                 false);
        });
    }

    // Runs `draw` on a thread of Qt's global pool and waits for it. Qt's
    // raster engine splits every fill of more than a few dozen spans across
    // that pool unless it already runs there; for a box this small, waking
    // those threads for each fill costs several times the drawing itself.
    // One hand-over per frame costs next to nothing, and the movie is only
    // read while this thread waits.
    static void OnPoolThread(const std::function<void()>& draw) {
        QThreadPool* pool = QThreadPool::globalInstance();
        if (pool->contains(QThread::currentThread())) {
            draw();
            return;
        }
        // Shared: the worker may still be inside release() when we wake.
        // The pool and the semaphore order the hand-over both ways, but
        // through futexes inside Qt that ThreadSanitizer cannot see; `order`
        // gives it the same order, for two atomic operations a frame.
        static std::atomic<int> order{0};
        auto done = std::make_shared<QSemaphore>();
        std::function<void()> task = [&draw, done] {
            order.load(std::memory_order_acquire);
            draw();
            order.store(0, std::memory_order_release);
            done->release();
        };
        order.store(0, std::memory_order_release);
        if (!pool->tryStart(std::move(task))) {
            draw();  // the pool is busy: drawing here is slower, never late
            return;
        }
        done->acquire();
        order.load(std::memory_order_acquire);
    }

    void Start() {
        if (!movie_) return;
        movie_->SetLoop(state_.loop);
        if (!state_.playing) {
            // Not playing: the first frame stands still, sprites included.
            movie_->Stop();
            return;
        }
        if (movie_->Static()) return;  // nothing will move: no timer at all
        timer_->start(static_cast<int>(std::lround(1000.0 / movie_->Header().frameRate)));
    }

    void Tick() {
        if (!movie_) {
            timer_->stop();
            return;
        }
        if (movie_->Advance()) {
            frame_ = QImage();  // drawn again at the next paint
            int from = movie_->ChangedFrom();
            if (from != split_) {
                split_ = from;
                under_ = QImage();
            }
            update();
        }
        if (movie_->Static()) timer_->stop();
    }

    ControlData state_;
    std::shared_ptr<Movie> movie_;
    QImage frame_;
    QImage under_;
    int split_ = 0;
    QTimer* timer_;  // a child: the box owns it
};

}  // namespace

std::optional<ControlData> ControlData::Parse(const std::uint8_t* data, std::size_t size) {
    if (!data || size != kSize) return std::nullopt;
    if (std::memcmp(data, kMagic, 4) != 0) return std::nullopt;
    if ((data[4] | (data[5] << 8)) != kVersion) return std::nullopt;
    if (data[6] > 1 || data[7] > 1 || data[8] > 1 || data[9] != 0) return std::nullopt;
    std::uint32_t bg = static_cast<std::uint32_t>(data[10] | (data[11] << 8) | (data[12] << 16)) |
                       (static_cast<std::uint32_t>(data[13]) << 24);
    if (bg != kOwnBackground && (bg >> 24) != 0) return std::nullopt;
    for (std::size_t i = 14; i < kSize; ++i)
        if (data[i] != 0) return std::nullopt;
    ControlData d;
    d.playing = data[6] != 0;
    d.loop = data[7] != 0;
    d.quality = data[8];
    d.scale = data[9];
    d.background = bg;
    return d;
}

std::array<std::uint8_t, ControlData::kSize> ControlData::Serialize() const {
    std::array<std::uint8_t, kSize> out{};
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kVersion & 0xFF;
    out[5] = kVersion >> 8;
    out[6] = playing ? 1 : 0;
    out[7] = loop ? 1 : 0;
    out[8] = quality;
    out[9] = scale;
    for (int i = 0; i < 4; ++i) out[10 + i] = static_cast<std::uint8_t>(background >> (8 * i));
    return out;
}

struct Control::Impl {
    ControlData state;
    std::u16string path;
    std::shared_ptr<flash::Movie> movie;
    QPointer<MovieBox> box;
};

Control::Control() : impl_(std::make_unique<Impl>()) {}

Control::~Control() {
    // The parent window may have freed the box already; otherwise it goes
    // with the control.
    delete impl_->box.data();
}

bool Control::Load(const std::uint8_t* data, std::size_t size, std::string& error) {
    std::optional<ControlData> state = ControlData::Parse(data, size);
    if (!state) {
        error = "The movie control's stored state is not in its format";
        return false;
    }
    impl_->state = *state;
    return true;
}

void Control::LoadDefaults() { impl_->state = ControlData{}; }

void Control::SetMovie(const std::u16string& path) {
    impl_->path = path;
    impl_->movie.reset();
    std::optional<std::vector<std::uint8_t>> bytes = ReadMovieFile(path);
    if (bytes) {
        auto movie = std::make_shared<flash::Movie>();
        if (movie->Load(bytes->data(), bytes->size())) impl_->movie = std::move(movie);
    }
    if (impl_->box) impl_->box->SetMovie(impl_->movie);
}

const std::u16string& Control::Movie() const { return impl_->path; }

QWidget* Control::Activate(QWidget* parent) {
    if (impl_->box) return impl_->box.data();
    impl_->box = new MovieBox(parent, impl_->state, impl_->movie);  // freed here or with `parent`
    return impl_->box.data();
}

QWidget* Control::Window() const { return impl_->box.data(); }

}  // namespace flash
