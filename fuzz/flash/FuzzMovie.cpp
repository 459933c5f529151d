// Fuzzes the movie reader, and the timeline and drawing of whatever it keeps.
#include "flash/Movie.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define MOVIE_FUZZ_HEAP 1
#endif
#endif

namespace {

// Bytes on the heap now, freed ones in the sanitizer's quarantine left out.
std::size_t HeapInUse() {
#ifdef MOVIE_FUZZ_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application lives as long as the process: taking it down from an
    // exit handler would run after parts of Qt are gone already.
    static int args = 1;
    static char* name[] = {(*argv)[0], nullptr};
    (void)argc;
    static auto* app = new QGuiApplication(args, name);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t before = HeapInUse();
    flash::Movie movie;
    if (!movie.Load(data, size)) return 0;
    // What a loaded movie holds stays near the reader's bound on it, whatever
    // kind of record the input asks for by the million. The reader counts
    // what it keeps roughly (container slack and small overheads it leaves
    // out), hence the margin.
    std::size_t kept = HeapInUse() - before;
    std::size_t bound = 2 * flash::Movie::KeepLimit(movie.Header().bodyLength) + (16u << 20);
    if (before != 0 && kept > bound) {
        std::fprintf(stderr, "movie holds %zu bytes after loading, over its bound of %zu\n", kept, bound);
        std::abort();
    }
    QImage image = movie.RenderImage(QSize(24, 24));
    for (int i = 0; i < 4; ++i) movie.Advance();
    movie.GotoFrame(0);
    image = movie.RenderImage(QSize(24, 24));
    return 0;
}
