/*
 * Base of a capture device: the backend pushes bytes through Deliver, which fills the queued
 * caller buffers in order and moves each full one to done_. A notice thread, started by
 * BeginNotices, drains done_ and calls the callback outside mutex_, and it reports Gone once.
 * Bytes that arrive with no buffer queued are counted in overrun_ and recorded as gaps, so
 * positions keep counting the input's whole sound. Stop, Reset and Close call EndInput before they
 * touch the queue, so no Deliver runs while buffers are handed back. Close resets the device, sets
 * closing_ and joins the notice thread, which sends Closed last after everything else.
 */
#include "platform/capture/capture_device.h"

#include <algorithm>
#include <cstring>

#include "platform/thread/thread_name.h"

namespace platform {

const char* CaptureResultText(CaptureResult result) {
    switch (result) {
    case CaptureResult::Ok: return "no error";
    case CaptureResult::NoDriver: return "no audio capture driver is available";
    case CaptureResult::BadDevice: return "no capture device has that index";
    case CaptureResult::BadFormat: return "the device cannot capture in that format";
    case CaptureResult::OpenFailed: return "the capture device did not open";
    case CaptureResult::NotOpen: return "the capture device is not open";
    case CaptureResult::InvalidBuffer: return "the buffer has no memory";
    }
    // Values outside the enumerators fall past the switch to this text.
    return "unknown capture error";
}

CaptureDevice::CaptureDevice(const CaptureFormat& format, CaptureCallback callback, void* instance)
    : format_(format), callback_(callback), instance_(instance) {}

CaptureDevice::~CaptureDevice() {
    // Backends close in their own destructor, while their input still
    // exists; this only makes sure no thread outlives the object.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (notices_.joinable()) notices_.join();
}

void CaptureDevice::BeginNotices() {
    // Started once by a backend; Close and the destructor join it.
    notices_ = std::thread([this] { NoticeLoop(); });
}

void CaptureDevice::NoticeLoop() {
    SetCurrentThreadName("capture notice");
    // Sent before the loop, so Opened always comes first.
    if (callback_) callback_(instance_, kCaptureOpened, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !done_.empty() || (gone_ && !goneNoticed_); });
        // Data is tested before Gone on every pass, so every buffer handed back before ReportGone
        // is delivered before the Gone notice.
        if (!done_.empty()) {
            CaptureBuffer* buffer = done_.front();
            done_.pop_front();
            // The lock is released around the callback so that Deliver and AddBuffer do not wait
            // on it, and the callback can queue its buffer again.
            lock.unlock();
            BeforeDataNotice(*buffer);
            if (callback_) callback_(instance_, kCaptureData, buffer);
            lock.lock();
            continue;
        }
        if (gone_ && !goneNoticed_) {
            goneNoticed_ = true;
            lock.unlock();
            if (callback_) callback_(instance_, kCaptureGone, nullptr);
            lock.lock();
            continue;
        }
        break;  // closing, and every notice delivered
    }
    lock.unlock();
    if (callback_) callback_(instance_, kCaptureClosed, nullptr);
}

CaptureResult CaptureDevice::AddBuffer(CaptureBuffer* buffer) {
    if (!buffer || !buffer->data || buffer->length == 0) return CaptureResult::InvalidBuffer;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || closed_) return CaptureResult::NotOpen;
    // Reset so that a reused buffer fills from its start.
    buffer->bytesRecorded = 0;
    queued_.push_back(buffer);
    return CaptureResult::Ok;
}

CaptureResult CaptureDevice::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_ || closed_) return CaptureResult::NotOpen;
    }
    return BeginInput() ? CaptureResult::Ok : CaptureResult::OpenFailed;
}

void CaptureDevice::HandBackLocked(CaptureBuffer* buffer) {
    done_.push_back(buffer);
    wake_.notify_all();
}

CaptureResult CaptureDevice::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return CaptureResult::NotOpen;
    }
    EndInput();
    std::lock_guard<std::mutex> lock(mutex_);
    // EndInput has returned, so no Deliver races this; only a partly filled front buffer comes
    // back, and the empty ones stay queued.
    if (!queued_.empty() && queued_.front()->bytesRecorded > 0) {
        HandBackLocked(queued_.front());
        queued_.pop_front();
    }
    return CaptureResult::Ok;
}

CaptureResult CaptureDevice::Reset() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return CaptureResult::NotOpen;
    }
    EndInput();
    std::lock_guard<std::mutex> lock(mutex_);
    // Every queued buffer comes back, including empty ones with bytesRecorded 0.
    while (!queued_.empty()) {
        HandBackLocked(queued_.front());
        queued_.pop_front();
    }
    return CaptureResult::Ok;
}

CaptureResult CaptureDevice::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return CaptureResult::NotOpen;
    }
    // Reset first places every buffer in done_; the loop breaks only once done_ is empty and any
    // Gone notice has been sent, so all notices are delivered before Closed.
    Reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (notices_.joinable()) notices_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    return CaptureResult::Ok;
}

void CaptureDevice::Deliver(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (count > 0) {
        if (queued_.empty()) {
            // Example: with given_ 1000, overrun_ 200 and a last gap {1000, 200}, a new overrun of
            // 50 bytes begins at 1200, where that gap ends, so the gap grows to 250 bytes.
            const uint64_t at = given_ + overrun_;
            if (!gaps_.empty() && gaps_.back().at + gaps_.back().bytes == at)
                gaps_.back().bytes += count;
            else
                gaps_.push_back({at, count});
            overrun_ += count;
            // Everything left of this call is lost; bytes already copied into buffers stay there.
            return;
        }
        CaptureBuffer* buffer = queued_.front();
        // Example: with length 4096, bytesRecorded 4000 and count 300, 96 bytes fill the buffer,
        // it is handed back, and 204 go on to the next buffer.
        const size_t n = std::min<size_t>(count, buffer->length - buffer->bytesRecorded);
        std::memcpy(buffer->data + buffer->bytesRecorded, bytes, n);
        buffer->bytesRecorded += uint32_t(n);
        given_ += n;
        bytes += n;
        count -= n;
        if (buffer->bytesRecorded == buffer->length) {
            queued_.pop_front();
            HandBackLocked(buffer);
        }
    }
}

size_t CaptureDevice::QueuedSpace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t space = 0;
    for (const CaptureBuffer* buffer : queued_) space += buffer->length - buffer->bytesRecorded;
    return space;
}

void CaptureDevice::ReportGone(bool serverGone) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first report counts.
        if (gone_) return;
        gone_ = true;
        serverGone_ = serverGone;
        // Counts the bytes lost for want of a buffer, so goneAt_ is on the same scale as the gaps.
        goneAt_ = given_ + overrun_;
    }
    wake_.notify_all();
}

bool CaptureDevice::Gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

bool CaptureDevice::ServerGone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serverGone_;
}

uint64_t CaptureDevice::GoneAtBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goneAt_;
}

uint64_t CaptureDevice::OverrunBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrun_;
}

std::vector<CaptureGap> CaptureDevice::Gaps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gaps_;
}

}  // namespace platform
