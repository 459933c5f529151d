// A media service whose devices the test steers: positions and lengths are
// set by hand, opens can be made to fail, and every command is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaService.h"

// Replaces real playback with plain records that a test reads and writes directly. Open logs the
// name, then either returns a prepared failure or creates a State owned jointly by the new Device
// and the devices list. The code under test drives the Device while the test works on the State,
// which stays readable after the Device is destroyed.
class FakeMediaService : public media::Service {
public:
    struct State {
        std::string fileName;
        bool hasVideo = true;
        bool open = true;
        bool playing = false;
        // Nothing advances this by itself, not even Play; a test ends a clip by setting it to
        // length.
        std::uint32_t position = 0;
        std::uint32_t length = 100;
        QWidget* window = nullptr;
        int plays = 0;
        int seeks = 0;
        int positionQueries = 0;
    };

    class Device : public media::Device {
    public:
        explicit Device(std::shared_ptr<State> s) : s_(std::move(s)) {}
        // Marks the shared State closed, which is what OpenDevices counts.
        ~Device() override {
            s_->open = false;
            s_->playing = false;
        }
        bool HasVideo() const override { return s_->hasVideo; }
        std::uint32_t SetWindow(QWidget* w) override {
            s_->window = w;
            return media::kOk;
        }
        std::uint32_t Play() override {
            ++s_->plays;
            s_->playing = true;
            return media::kOk;
        }
        std::uint32_t SeekToStart() override {
            ++s_->seeks;
            s_->position = 0;
            return media::kOk;
        }
        std::uint32_t Position() const override {
            // Can count inside a const method because the State is reached through a pointer.
            ++s_->positionQueries;
            return s_->position;
        }
        std::uint32_t Length() const override { return s_->length; }

    private:
        std::shared_ptr<State> s_;
    };

    std::uint32_t Open(const std::string& fileName, std::unique_ptr<media::Device>& device) override {
        // Logged before the failure check, so failed attempts appear here but not in devices:
        // three opens with one failure give three names and two devices.
        opened.push_back(fileName);
        auto failure = failures.find(fileName);
        if (failure != failures.end()) return failure->second;
        auto s = std::make_shared<State>();
        s->fileName = fileName;
        // Only the presence of the name matters; the mapped bool is not read.
        s->hasVideo = videoless.count(fileName) == 0;
        devices.push_back(s);
        device = std::make_unique<Device>(s);
        return media::kOk;
    }
    bool ErrorText(std::uint32_t code, std::string& text) const override {
        auto it = texts.find(code);
        if (it == texts.end()) return false;
        text = it->second;
        return true;
    }

    // The device opened last, or nullptr.
    State* Last() const { return devices.empty() ? nullptr : devices.back().get(); }
    int OpenDevices() const {
        int n = 0;
        for (const auto& d : devices) n += d->open ? 1 : 0;
        return n;
    }
    // Closed devices count too, as their States are kept.
    int TotalPositionQueries() const {
        int n = 0;
        for (const auto& d : devices) n += d->positionQueries;
        return n;
    }

    std::vector<std::string> opened;
    std::map<std::string, std::uint32_t> failures;
    std::map<std::uint32_t, std::string> texts{{media::kFileNotFound, "The clip file cannot be found"}};
    std::map<std::string, bool> videoless;
    std::vector<std::shared_ptr<State>> devices;
};
