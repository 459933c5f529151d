// Writes the demo movie: makeswf <output.swf>
#include "tools/makeswf/DemoMovie.h"

#include <cstdio>

// Builds the movie in memory, then writes it to the one path given.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeswf <output.swf>\n");
        return 2;
    }
    swfw::Bytes movie = swfw::DemoMovie();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(movie.data(), 1, movie.size(), f) == movie.size();
    // The close comes first in the test, so it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
