// Helpers of the media tests: a folder of generated clips, polling (with the
// UI thread's events or without), threads.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "media/MediaService.h"
#include "tools/makeclips/ClipWriter.h"

namespace mediatest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A folder of this test program's own, removed when the program ends.
inline fs::path TempDir() {
    struct Folder {
        fs::path path;
        Folder() {
            char tmpl[] = "/tmp/media-test-XXXXXX";
            const char* made = mkdtemp(tmpl);
            if (!made) std::abort();
            path = made;
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the clip once per test program and gives its path.
inline std::string Clip(const std::string& name, const clips::ClipRecipe& recipe) {
    const fs::path path = TempDir() / name;
    if (!fs::exists(path)) {
        std::string error;
        if (!clips::WriteClip(path.string(), recipe, &error)) {
            ADD_FAILURE() << "cannot write " << name << ": " << error;
        }
    }
    return path.string();
}

inline clips::ClipRecipe Recipe(clips::Picture p, clips::Sound s, int frames, int fps) {
    clips::ClipRecipe recipe;
    recipe.picture = p;
    recipe.sound = s;
    recipe.frames = frames;
    recipe.fps = fps;
    return recipe;
}

inline std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const fs::path path = TempDir() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The threads of this process. A runtime may bring up a thread of its own
// with the first thread the process starts (ThreadSanitizer does), so one
// thread is started and joined before the first count: every count includes
// that one, and the difference of two counts is the threads of the test.
inline int ThreadCount() {
    static const bool firstThreadStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)firstThreadStarted;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Calls `step` until it returns true or `limit` passes; true when it did.
inline bool Until(const std::function<bool()>& step, std::chrono::milliseconds limit,
                  std::chrono::milliseconds every = 5ms) {
    const auto end = Steady::now() + limit;
    while (Steady::now() < end) {
        if (step()) return true;
        std::this_thread::sleep_for(every);
    }
    return step();
}

// Until, running the UI thread's events as it waits.
inline bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return Until(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        limit, 2ms);
}

}  // namespace mediatest
