// What a hostile movie costs the start: the time the control takes to take
// its movie, and the memory the process holds for it at its peak.
//   flash_load_bench [movie.swf]
//   flash_load_bench --write flood.swf
// Without a file it writes a movie of ShowFrame tags alone, about 2 MB
// compressed, claiming 4 GB and inflating past the reader's 64 MiB cap, and
// loads that in a fresh process of its own, so that the peak is the load's.
// --write only writes that movie (for start.sh).
#include "flash/FlashControl.h"
#include "flash/Movie.h"
#include "tools/makeswf/SwfWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's peak resident memory. Not getrusage's: that one keeps the
// peak of whatever ran before an exec in the same process.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The body inflates to `inflated` bytes of ShowFrame tags. A full flush every
// few hundred bytes keeps the stream from compressing better than about 30 to
// 1, so the file is as large as the one first reported.
std::vector<unsigned char> ShowFrameFlood(std::size_t inflated) {
    swfw::Header header;
    header.width = header.height = 1500;
    swfw::Bytes plain = swfw::Movie(header, {});
    std::vector<unsigned char> body(plain.begin() + 8, plain.end());  // stage, rate, frame count
    body.reserve(inflated);
    while (body.size() + 2 <= inflated) {
        body.push_back(0x40);  // ShowFrame, length 0
        body.push_back(0x00);
    }
    std::vector<unsigned char> file = {'C', 'W', 'S', 8, 0xFF, 0xFF, 0xFF, 0xFF};
    z_stream zs{};
    deflateInit(&zs, 9);
    constexpr std::size_t kFlushEvery = 448;
    std::vector<unsigned char> out(1 << 16);
    for (std::size_t at = 0; at < body.size();) {
        std::size_t n = std::min(kFlushEvery, body.size() - at);
        zs.next_in = body.data() + at;
        zs.avail_in = static_cast<uInt>(n);
        at += n;
        int flush = at < body.size() ? Z_FULL_FLUSH : Z_FINISH;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            file.insert(file.end(), out.data(), out.data() + (out.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return file;
}

bool WriteFlood(const std::string& path) {
    std::vector<unsigned char> file = ShowFrameFlood(flash::Movie::kMaxBody + (1u << 20));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (!f || std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Writes the flood into a temporary folder and runs this program again on it.
int LoadFlood(const char* self) {
    QTemporaryDir dir;
    std::string path = dir.filePath("main.swf").toStdString();
    if (!WriteFlood(path)) return 1;
    char* args[] = {const_cast<char*>(self), path.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0 ||
        waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return LoadFlood(argv[0]);
    if (argc == 3 && std::string(argv[1]) == "--write") return WriteFlood(argv[2]) ? 0 : 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QString path = QString::fromLocal8Bit(argv[1]);
    double before = PeakMiB();
    QElapsedTimer t;
    t.start();
    {
        flash::Control control;
        control.LoadDefaults();
        control.SetMovie(path.toStdU16String());
        std::printf("movie       %s (%.2f MB)\n", qPrintable(path), QFile(path).size() / 1e6);
        std::printf("load        %.3f s\n", t.nsecsElapsed() / 1e9);
    }
    std::printf("peak RSS    %.1f MiB (%.1f MiB before the load)\n", PeakMiB(), before);
    return 0;
}
