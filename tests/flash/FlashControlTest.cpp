// The control as the host drives it: its stored state, its movie, and the box
// it plays in.
#include "flash/FlashControl.h"
#include "tools/makeswf/DemoMovie.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

using flash::Control;
using flash::ControlData;

namespace {

using Block = std::array<std::uint8_t, ControlData::kSize>;

// Pins the stored block byte by byte: four letters, a two-byte version with the low byte first,
// four one-byte settings at 6 to 9, the background at 10 to 13, then zeros. Fixed offsets matter
// here, because a layout change made alike in Serialize and Parse would still pass the round trip
// below.
TEST(ControlData, DefaultsSerializeToTheirLayout) {
    Block b = ControlData{}.Serialize();
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "OVFC");
    EXPECT_EQ(b[4], 1);  // version, little-endian
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 1);  // playing
    EXPECT_EQ(b[7], 1);  // loop
    EXPECT_EQ(b[8], 1);  // high quality
    EXPECT_EQ(b[9], 0);  // show all
    for (int i = 10; i < 14; ++i) EXPECT_EQ(b[i], 0xFF) << i;  // the movie's own background
    // ASSERT stops at the first stray byte instead of reporting up to 186 of them.
    for (std::size_t i = 14; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

// The first case keeps the defaults; each of the others moves one or two settings off them, so a
// field that Parse dropped would come back with its default and differ.
TEST(ControlData, RoundTrips) {
    ControlData cases[4];
    cases[1].playing = false;
    cases[2].loop = false;
    cases[2].quality = 0;
    cases[3].background = 0x00123456;
    for (const ControlData& d : cases) {
        Block b = d.Serialize();
        std::optional<ControlData> back = ControlData::Parse(b.data(), b.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->playing, d.playing);
        EXPECT_EQ(back->loop, d.loop);
        EXPECT_EQ(back->quality, d.quality);
        EXPECT_EQ(back->scale, d.scale);
        EXPECT_EQ(back->background, d.background);
    }
}

// Each case changes a good block in one place, so a refusal can be laid to that byte. The last
// check parses the untouched block, which shows the base itself is accepted.
TEST(ControlData, RejectsWhatIsNotItsFormat) {
    const Block good = ControlData{}.Serialize();
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    } cases[] = {
        {"magic", 0, 'X'},      {"version", 4, 2},      {"version high byte", 5, 1}, {"playing", 6, 2},
        {"loop", 7, 0xFF},      {"quality", 8, 2},      {"scale", 9, 1},             {"background top byte", 13, 0x7F},
        {"padding", 14, 1},     {"last byte", 199, 1},
    };
    for (const Case& c : cases) {
        Block b = good;
        b[c.offset] = c.value;
        // The default background is four 0xFF bytes. With 0x7F at offset 13 and 0 at offset 10 the
        // value reads 0x7FFFFF00: neither the all-ones marker nor a colour with a zero top byte.
        if (std::string(c.name) == "background top byte") b[10] = 0;  // not the "own background" marker
        EXPECT_FALSE(ControlData::Parse(b.data(), b.size())) << c.name;
    }
    // The length has to match exactly: one byte short is refused, and so is one extra zero byte.
    EXPECT_FALSE(ControlData::Parse(good.data(), 199));
    std::vector<std::uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    EXPECT_FALSE(ControlData::Parse(longer.data(), longer.size()));
    // The length is right here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(ControlData::Parse(nullptr, 200));
    EXPECT_TRUE(ControlData::Parse(good.data(), good.size()));
}

// One error string serves both calls: success has to leave it empty, and the refusal has to fill
// it.
TEST(Control, LoadRefusesABadBlockWithADescription) {
    Control c;
    Block b = ControlData{}.Serialize();
    std::string error;
    EXPECT_TRUE(c.Load(b.data(), b.size(), error));
    EXPECT_TRUE(error.empty());
    b[0] = 0;
    EXPECT_FALSE(c.Load(b.data(), b.size(), error));
    EXPECT_FALSE(error.empty());
}

// Fixture: a parent window, a control brought up from a given block, and
// its box in place.
class ControlBox : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        parent_ = std::make_unique<QWidget>();
        parent_->resize(400, 400);
        // An uncommon colour that Qt hands down to child widgets, so a plain box has a known
        // Window colour to be compared with.
        parent_->setPalette(QPalette(QColor(200, 190, 180)));
    }
    // Returns the full path inside the temporary folder. The QFile closes when it goes out of
    // scope, so the bytes are on disk before a caller passes the path on. Writing the same name
    // again replaces the file.
    QString Write(const std::string& name, const swfw::Bytes& bytes) {
        QString path = dir_.filePath(QString::fromStdString(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Follows the host's order: state first, then the movie, then Activate, and only then a size
    // and show. The box belongs to the control and its parent, so callers must not delete it. It
    // is null if Activate gave none, which callers check before using it.
    QWidget* Bring(Control& c, const QString& movie, ControlData state = {}) {
        Block b = state.Serialize();
        std::string error;
        EXPECT_TRUE(c.Load(b.data(), b.size(), error)) << error;
        c.SetMovie(movie.toStdU16String());
        QWidget* box = c.Activate(parent_.get());
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        // With 193 pixels a side, the pixel at (96, 96) that tests sample is the exact centre.
        box->setGeometry(10, 10, 193, 193);
        box->show();
        parent_->show();
        return box;
    }
    // Converting to one fixed format lets two shots be compared directly and keeps alpha out of
    // the colour count.
    static QImage Shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Counts distinct pixel values: 1 means a box of one flat colour, while a drawn movie with
    // smoothed edges gives many.
    static std::size_t Colours(const QImage& img) {
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y));
        return seen.size();
    }
    // Keeps the event loop turning for at least the given time. A plain sleep would hold up the
    // timers and no frame could advance.
    static void Wait(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Looks through all descendants of the box, so it sees only timers that are parented somewhere
    // under it.
    static bool Ticking(QWidget* box) {
        for (QTimer* t : box->findChildren<QTimer*>())
            if (t->isActive()) return true;
        return false;
    }
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> parent_;
};

TEST_F(ControlBox, DemoMoviePlaysInTheBox) {
    Control c;
    QWidget* box = Bring(c, Write("main.swf", swfw::DemoMovie()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), parent_.get());
    EXPECT_EQ(c.Window(), box);
    // A repeated Activate has to hand back the existing box rather than build a second.
    EXPECT_EQ(c.Activate(parent_.get()), box) << "one box per control";
    EXPECT_TRUE(Ticking(box));
    QImage a = Shot(box);
    EXPECT_GT(Colours(a), 50u) << "a drawn, anti-aliased movie";
    Wait(300);
    QImage b = Shot(box);
    EXPECT_NE(a, b) << "the movie moves";
}

// Over 50 colours shows that the first frame is really drawn; an identical shot after 250 ms of
// event handling shows that it stays put.
TEST_F(ControlBox, StoppedMovieShowsItsFirstFrameAndNothingTicks) {
    Control c;
    ControlData state;
    state.playing = false;
    QWidget* box = Bring(c, Write("main.swf", swfw::DemoMovie()), state);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(Ticking(box));
    QImage a = Shot(box);
    EXPECT_GT(Colours(a), 50u);
    Wait(250);
    EXPECT_EQ(Shot(box), a);
}

// Paths come from functions because the temporary folder belongs to the running fixture. Each is
// called twice, once to load and once to compare, so it has to give the same path both times.
TEST_F(ControlBox, NoReadableMovieLeavesTheBoxPlain) {
    struct Case {
        const char* name;
        std::function<QString(ControlBox&)> path;
    } cases[] = {
        {"missing file", [](ControlBox& t) { return t.dir_.filePath("absent.swf"); }},
        {"garbage", [](ControlBox& t) { return t.Write("bad.swf", swfw::Bytes(300, 0x5A)); }},
        {"empty", [](ControlBox& t) { return t.Write("empty.swf", {}); }},
        {"a folder", [](ControlBox& t) { return t.dir_.path(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Control c;
        QWidget* box = Bring(c, k.path(*this));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(QString::fromStdU16String(c.Movie()), k.path(*this)) << "the path is kept as given";
        EXPECT_FALSE(Ticking(box));
        QImage img = Shot(box);
        EXPECT_EQ(Colours(img), 1u);
        EXPECT_EQ(QColor(img.pixel(96, 96)), box->palette().color(QPalette::Window));
    }
}

// Bytes this process has read so far, from any file or device.
std::uint64_t BytesRead() {
    // Linux keeps these counters per process. The rchar line adds up what read calls returned,
    // cached data included, so reads on other threads count too.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Reached only when no rchar line could be read.
    return 0;
}

// Runs `unblock` if the test has not said it is done by the deadline: what
// holds up an open or a read of a special file then lets go of it, so that a
// fault fails the test instead of hanging it.
class Watchdog {
public:
    // The thread starts waiting at once. Stop must be called exactly once before destruction: a
    // std::thread that is still joinable ends the process when destroyed, and it cannot be joined
    // twice.
    explicit Watchdog(std::function<void()> unblock)
        : thread_([this, unblock = std::move(unblock)] {
              std::unique_lock lock(mutex_);
              // The predicate covers both a spurious wake-up and a Stop that comes before the wait
              // begins, since done_ is then already true. On a timeout the lock is still held
              // while unblock runs, so Stop cannot get past it halfway.
              if (!done_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
                  fired_ = true;
                  if (unblock) unblock();
              }
          }) {}
    // True when it had to step in.
    bool Stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        // Notifying after the lock is released lets the woken thread take the mutex straight away.
        done_cv_.notify_one();
        thread_.join();
        // Read after the join, so the thread can no longer change it and no lock is needed.
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool fired_ = false;
    // Declared last so that the mutex, condition and flags exist before the thread that uses them
    // starts.
    std::thread thread_;
};

// Every kind of name that is not a regular file: none is opened in a way that
// waits, none is read, and each leaves the box as a missing movie does.
TEST_F(ControlBox, MovieThatIsNoRegularFileLeavesTheBoxPlainAtOnce) {
    swfw::Bytes movie = swfw::DemoMovie();
    struct Special {
        QString path;
        std::function<void()> unblock;  // what lets a stuck open or read go
        std::function<void()> cleanup;
    };
    struct Case {
        const char* name;
        std::function<Special(ControlBox&)> make;
    } cases[] = {
        {"FIFO with no writer",
         [](ControlBox& t) {
             QByteArray path = QFile::encodeName(t.dir_.filePath("fifo-empty.swf"));
             EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
             // A writer showing up releases a reader waiting in its open.
             return Special{QFile::decodeName(path),
                            [path] {
                                // A non-blocking open for writing fails at once if nobody is
                                // reading, so the watchdog cannot get stuck here itself.
                                int w = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                                if (w >= 0) ::close(w);
                            },
                            {}};
         }},
        {"FIFO holding a whole movie",
         [&movie](ControlBox& t) {
             QByteArray path = QFile::encodeName(t.dir_.filePath("fifo-full.swf"));
             EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
             // Held open for writing: a reader would get the movie, then wait for more.
             auto writer = std::make_shared<int>(::open(path.constData(), O_RDWR | O_NONBLOCK));
             EXPECT_GE(*writer, 0);
             // The whole movie has to fit in the pipe's buffer; otherwise the non-blocking write
             // comes back short and this check fails.
             EXPECT_EQ(::write(*writer, movie.data(), movie.size()), static_cast<ssize_t>(movie.size()));
             // Serves as both unblock and cleanup. The descriptor is shared and swapped for -1 on
             // the first call, so a second call does nothing.
             auto close = [writer] {
                 if (*writer >= 0) ::close(std::exchange(*writer, -1));
             };
             return Special{QFile::decodeName(path), close, close};
         }},
        {"socket",
         [](ControlBox& t) {
             QByteArray path = QFile::encodeName(t.dir_.filePath("socket.swf"));
             auto fd = std::make_shared<int>(::socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // Strictly less, leaving room for the terminating zero that the cleared address
             // already holds.
             EXPECT_LT(static_cast<std::size_t>(path.size()), sizeof addr.sun_path);
             std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
             EXPECT_EQ(::bind(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             EXPECT_EQ(::listen(*fd, 1), 0);
             return Special{QFile::decodeName(path), {}, [fd] { ::close(*fd); }};
         }},
        {"endless device",
         [](ControlBox& t) {
             // A node of its own where we may make one, else the system's.
             QByteArray path = QFile::encodeName(t.dir_.filePath("zero.swf"));
             // Making a device node takes privileges an ordinary user lacks, hence the symlink as
             // a second way.
             if (::mknod(path.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
                 EXPECT_EQ(::symlink("/dev/zero", path.constData()), 0);
             }
             return Special{QFile::decodeName(path), {}, {}};
         }},
        {"symlink loop",
         [](ControlBox& t) {
             QByteArray a = QFile::encodeName(t.dir_.filePath("loop-a.swf"));
             QByteArray b = QFile::encodeName(t.dir_.filePath("loop-b.swf"));
             // Each link names the other, so resolving either one never arrives at a file.
             EXPECT_EQ(::symlink(b.constData(), a.constData()), 0);
             EXPECT_EQ(::symlink(a.constData(), b.constData()), 0);
             return Special{QFile::decodeName(a), {}, {}};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Special special = k.make(*this);
        Control c;
        // Taken after the special file is made, so its setup is not counted. The watchdog likewise
        // covers only Bring.
        std::uint64_t readBefore = BytesRead();
        Watchdog watchdog(special.unblock);
        QWidget* box = Bring(c, special.path);
        EXPECT_FALSE(watchdog.Stop()) << "taking the movie waited on the file";
        // The 65536 bytes leave room for incidental reads, such as those of the counter file
        // itself.
        EXPECT_LT(BytesRead() - readBefore, std::uint64_t{64} << 10) << "the file was read";
        // Runs before the ASSERT, which would leave the test and skip it.
        if (special.cleanup) special.cleanup();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(Ticking(box));
        QImage img = Shot(box);
        EXPECT_EQ(Colours(img), 1u);
        EXPECT_EQ(QColor(img.pixel(96, 96)), box->palette().color(QPalette::Window));
    }
}

TEST_F(ControlBox, ChosenBackgroundFillsAPlainBox) {
    Control c;
    ControlData state;
    // The bytes are red 0x33, green 0x66 and blue 0x99 under a zero top byte. With no movie to
    // draw, even a pixel near the corner shows the fill.
    state.background = 0x00336699;
    QWidget* box = Bring(c, dir_.filePath("absent.swf"), state);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QColor(Shot(box).pixel(5, 5)), QColor(0x33, 0x66, 0x99));
}

// First the control goes and has to take its box along. Then the parent goes first and deletes the
// box as its child, so the control has to notice and report no window; its own destructor runs
// afterwards, at the end of the test.
TEST_F(ControlBox, BoxAndControlMayGoInEitherOrder) {
    {
        Control c;
        QWidget* box = Bring(c, Write("main.swf", swfw::DemoMovie()));
        ASSERT_NE(box, nullptr);
    }
    EXPECT_TRUE(parent_->findChildren<QWidget*>().isEmpty()) << "the control took its box with it";
    Control c;
    ASSERT_NE(Bring(c, Write("main.swf", swfw::DemoMovie())), nullptr);
    parent_.reset();
    EXPECT_EQ(c.Window(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin on construction. Offscreen
    // lets the widgets run without a display, and the 1 overrides a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets cannot be created before this object exists, and it has to outlive the tests.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
