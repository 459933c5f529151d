// The packets the reader thread has taken from the file and the decoders have
// not yet used: one queue per stream, bounded so that reading ahead costs a
// fixed amount of memory however large the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "media/Ffmpeg.h"

namespace media {

class PacketQueue {
public:
    enum class Got { Packet, End, Aborted };

    PacketQueue(std::size_t maxPackets, std::size_t maxBytes)
        : maxPackets_(maxPackets), maxBytes_(maxBytes) {}

    // Waits while the queue is full; false once aborted.
    bool Put(ff::Packet packet) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return aborted_ || !FullLocked(); });
        if (aborted_) return false;
        bytes_ += static_cast<std::size_t>(packet->size);
        packets_.push_back(std::move(packet));
        changed_.notify_all();
        return true;
    }

    // Waits for the next packet, the end of the stream or the abort.
    Got Take(ff::Packet& packet) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return aborted_ || ended_ || !packets_.empty(); });
        if (aborted_) return Got::Aborted;
        if (packets_.empty()) return Got::End;
        packet = std::move(packets_.front());
        packets_.pop_front();
        bytes_ -= static_cast<std::size_t>(packet->size);
        changed_.notify_all();
        return Got::Packet;
    }

    void End() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    void Abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        changed_.notify_all();
    }

    // Empties the queue for a new run from another place in the file.
    void Reset() {
        std::lock_guard lock(mutex_);
        packets_.clear();
        bytes_ = 0;
        ended_ = aborted_ = false;
    }

private:
    bool FullLocked() const { return packets_.size() >= maxPackets_ || bytes_ >= maxBytes_; }

    const std::size_t maxPackets_;
    const std::size_t maxBytes_;
    // The following fields are protected by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ff::Packet> packets_;
    std::size_t bytes_ = 0;
    bool ended_ = false;
    bool aborted_ = false;
};

}  // namespace media
