/*
 * Wraps a platform audio output device behind a wave-out style interface. Initialize allocates a
 * ring of equal-sized PCM buffers, each described by a WAVEHDR, and must run first because opening
 * reads the format it stores. OpenAudioOutput opens the device with a notification hook that
 * OnDeviceMessage turns into WOM_ calls to the caller's callback. Each buffer's state lives in its
 * header's atomic dwFlags: PlayBuffer sets PREPARED|INQUEUE before writing, the Done notification
 * swaps INQUEUE for DONE, and UnprepareBuffer clears PREPARED only while the buffer is not queued.
 * The device pointer is shared under deviceMutex_, so callers work on a copy, while
 * openCloseMutex_ keeps opens and closes from interleaving.
 */
#include "libkvo/src/waveoutdriver.h"

#include <new>

#include "platform/audio/audio_output.h"

namespace audio = platform::audio;

// The driver returns the platform's codes as its own MMSYSERR/WAVERR values, and OpenMessage and
// CloseMessage switch on them, so the build fails unless each pair is equal.
static_assert(MMSYSERR_NOERROR == audio::kOutputOk && MMSYSERR_ERROR == audio::kOutputError &&
              MMSYSERR_BADDEVICEID == audio::kOutputBadDeviceId &&
              MMSYSERR_ALLOCATED == audio::kOutputAllocated &&
              MMSYSERR_INVALHANDLE == audio::kOutputInvalidHandle &&
              MMSYSERR_NODRIVER == audio::kOutputNoDriver && MMSYSERR_NOMEM == audio::kOutputNoMemory &&
              WAVERR_BADFORMAT == audio::kOutputBadFormat &&
              WAVERR_STILLPLAYING == audio::kOutputStillPlaying && WAVERR_SYNC == audio::kOutputSync,
              "the driver passes the output service's codes on unchanged");

namespace {

// Every text the driver keeps, in one place.
const char* const kAlreadyInitialized = "WaveOutDriver::Initialize->Already initialized. Uninitialize first.";
const char* const kNoHeaderMemory = "WaveOut::Initialize->Can't allocate memory for WAVEHDR structure";
const char* const kNoBufferMemory = "WaveOut::Initialize->Can't allocate memory for output data buffer";
const char* const kCantPrepare = "WaveOutDriver::PlayBuffer->Can't prepare data";
const char* const kCantWrite = "WaveOutDriver::PlayBuffer->Can't write data";

// Turns a result of the open into the text kept as the last error; any code not listed gets the
// generic text.
const char* OpenMessage(int result)
{
    switch (result) {
    case MMSYSERR_ALLOCATED:
        return "WaveOutDriver::OpenAudioOutput->Specified resource is already allocated";
    case MMSYSERR_BADDEVICEID:
        return "WaveOutDriver::OpenAudioOutput->Specified device identifier is out of range";
    case MMSYSERR_NODRIVER:
        return "WaveOutDriver::OpenAudioOutput->No device driver is present";
    case MMSYSERR_NOMEM:
        return "WaveOutDriver::OpenAudioOutput->Unable to allocate or lock memory";
    case WAVERR_BADFORMAT:
        return "WaveOutDriver::OpenAudioOutput->Attempted to open with an unsupported waveform-audio format";
    case WAVERR_SYNC:
        return "WaveOutDriver::OpenAudioOutput->The device is synchronous but waveOutOpen was called "
               "without using the WAVE_ALLOWSYNC flag";
    default:
        return "WaveOutDriver::OpenAudioOutput->Unknown error";
    }
}

// Same mapping for a failed close; codes not listed fall to the generic text.
const char* CloseMessage(int result)
{
    switch (result) {
    case MMSYSERR_NODRIVER:
        return "WaveOutDriver::Close->No device driver is present";
    case MMSYSERR_INVALHANDLE:
        return "WaveOutDriver::Close->Specified device handle is invalid";
    case MMSYSERR_NOMEM:
        return "WaveOutDriver::Close->Unable to allocate or lock memory";
    case WAVERR_STILLPLAYING:
        return "WaveOutDriver::Close->There are still buffers in the queue";
    default:
        return "WaveOutDriver::Close->Unknown error";
    }
}

// Larger buffers than this are a caller's mistake, not a format: refusing
// them keeps a bad length from asking the allocator for gigabytes.
constexpr uint64_t kMaxBufferBytes = 64u << 20;

// Used when the caller passes no callback, so OnDeviceMessage can call callback_ without checking
// it.
void IgnoreMessage(WaveOutDriver*, uint32_t, void*, uint32_t, uint32_t) {}

}  // namespace

WaveOutDriver::WaveOutDriver() : lastError_("") {}

// The order matters: Close resets and closes the device, then the device is dropped whether or not
// that worked, and only then does Uninitialize free the buffers.
WaveOutDriver::~WaveOutDriver()
{
    Close();
    // A device whose close failed is still released here: its buffers are
    // about to be freed, and no callback may reach a driver that is gone.
    std::shared_ptr<audio::OutputDevice> device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        device = std::move(device_);
    }
    device.reset();
    Uninitialize();
}

void WaveOutDriver::SetError(const char* text)
{
    lastError_ = text;
}

const char* WaveOutDriver::GetError() const
{
    return lastError_;
}

std::shared_ptr<audio::OutputDevice> WaveOutDriver::Device() const
{
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return device_;
}

bool WaveOutDriver::IsOpen() const
{
    return Device() != nullptr;
}

bool WaveOutDriver::IsLost() const
{
    auto device = Device();
    return device && device->Lost();
}

std::string WaveOutDriver::LostReason() const
{
    auto device = Device();
    return device ? device->LostReason() : std::string();
}

// Returns 1 on success and 0 with an error text otherwise; a second call fails until Uninitialize.
// A bufferCount of 0 fails with the header-memory error.
int WaveOutDriver::Initialize(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                              uint16_t bitsPerSample, uint32_t bufferCount, uint32_t bufferLengthMs)
{
    if (headers_) {
        SetError(kAlreadyInitialized);
        return 0;
    }
    WAVEFORMATEX format;
    format.wFormatTag = formatTag;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    format.wBitsPerSample = bitsPerSample;
    format.cbSize = 0;

    std::unique_ptr<WAVEHDR[]> headers(bufferCount ? new (std::nothrow) WAVEHDR[bufferCount] : nullptr);
    if (!headers) {
        SetError(kNoHeaderMemory);
        return 0;
    }
    // Worked in 64 bits before the limit check. For example, 44100 Hz stereo 16-bit gives
    // blockAlign 4, so 100 ms gives 44100*4*100/1000 = 17640 bytes per buffer.
    const uint64_t bytes = static_cast<uint64_t>(sampleRate) * format.nBlockAlign * bufferLengthMs / 1000;
    if (bytes > kMaxBufferBytes) {
        SetError(kNoBufferMemory);
        return 0;
    }
    for (uint32_t i = 0; i < bufferCount; ++i) {
        // The () zero-fills each buffer. If an allocation fails, the loop frees the buffers
        // already made and leaves the driver untouched.
        headers[i].lpData = new (std::nothrow) char[bytes]();
        if (!headers[i].lpData) {
            for (uint32_t j = 0; j < i; ++j)
                delete[] headers[j].lpData;
            SetError(kNoBufferMemory);
            return 0;
        }
        headers[i].dwUser = i;
    }
    // Members are set only after every allocation has succeeded, so a failed call leaves headers_
    // null and the driver still uninitialized.
    format_ = format;
    headers_ = std::move(headers);
    bufferBytes_ = static_cast<uint32_t>(bytes);
    bufferCount_ = bufferCount;
    bufferLengthMs_ = bufferLengthMs;
    sampleRate_ = sampleRate;
    return 1;
}

// Does nothing when nothing is allocated; resetting bufferCount_ and bufferBytes_ makes
// GetBufferCount and GetBufferSize report 0 afterwards.
void WaveOutDriver::FreeBuffers()
{
    if (!headers_)
        return;
    for (uint32_t i = 0; i < bufferCount_; ++i)
        delete[] headers_[i].lpData;
    headers_.reset();
    bufferCount_ = 0;
    bufferBytes_ = 0;
}

int WaveOutDriver::Uninitialize()
{
    // An open device may still be playing from the buffers: take them back
    // before they are freed.
    if (auto device = Device())
        device->Reset();
    FreeBuffers();
    return 1;
}

// The flags are ignored. The caller's callback and instance are stored before the device is
// opened, because the hook below may call OnDeviceMessage as soon as the device exists.
int WaveOutDriver::OpenAudioOutput(int deviceId, WaveOutCallback callback, void* instance, uint32_t flags)
{
    (void)flags;
    std::lock_guard<std::mutex> openClose(openCloseMutex_);
    if (IsOpen()) {
        // Opening again would lose the open device, still playing and calling back.
        SetError(OpenMessage(MMSYSERR_ALLOCATED));
        return 0;
    }
    callback_ = callback ? callback : &IgnoreMessage;
    instance_ = instance;

    // Built from format_ as set by Initialize.
    audio::OutputFormat format;
    format.formatTag = format_.wFormatTag;
    format.channels = format_.nChannels;
    format.sampleRate = format_.nSamplesPerSec;
    format.avgBytesPerSec = format_.nAvgBytesPerSec;
    format.blockAlign = format_.nBlockAlign;
    format.bitsPerSample = format_.wBitsPerSample;

    std::unique_ptr<audio::OutputDevice> device;
    const int result = audio::OpenOutput(
        deviceId, format,
        [this](audio::OutputMessage message, uintptr_t cookie) {
            OnDeviceMessage(static_cast<uint32_t>(message), cookie);
        },
        &device);
    // On failure nothing is published: device_ stays null and IsOpen stays false.
    if (result != audio::kOutputOk) {
        SetError(OpenMessage(result));
        return 0;
    }
    // Taken inside openCloseMutex_, the same order Close uses.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    device_ = std::move(device);
    deviceId_ = deviceId;
    return 1;
}

// Runs on the device's notification thread.
void WaveOutDriver::OnDeviceMessage(uint32_t message, uintptr_t cookie)
{
    switch (static_cast<audio::OutputMessage>(message)) {
    case audio::OutputMessage::Opened:
        callback_(this, WOM_OPEN, instance_, 0, 0);
        break;
    case audio::OutputMessage::Done: {
        // The cookie is the index PlayBuffer handed to Write; an index outside the ring is dropped
        // without a callback.
        const uint32_t index = static_cast<uint32_t>(cookie);
        if (!ValidIndex(index))
            break;
        WAVEHDR& header = headers_[index];
        // Read before the free mark: from then on the buffer is the writer's.
        const uint32_t bytes = header.dwBufferLength;
        // One atomic step clears INQUEUE and sets DONE while keeping PREPARED and the other bits;
        // it retries if another thread changed the flags in between.
        uint32_t flags = header.dwFlags.load();
        while (!header.dwFlags.compare_exchange_weak(flags, (flags & ~WHDR_INQUEUE) | WHDR_DONE)) {
        }
        callback_(this, WOM_DONE, instance_, index, bytes);
        break;
    }
    case audio::OutputMessage::Closed:
        callback_(this, WOM_CLOSE, instance_, 0, 0);
        break;
    }
}

// Returns 0 when there is no device (setting no error text), when the index is bad, when the
// buffer is still queued, or when the write fails. It plays dwBufferLength bytes, as set by
// SetBufferBytes.
int WaveOutDriver::PlayBuffer(uint32_t index)
{
    auto device = Device();
    if (!device)
        return 0;
    if (!ValidIndex(index)) {
        SetError(kCantPrepare);
        return 0;
    }
    WAVEHDR& header = headers_[index];
    // Writing a buffer the device still holds would hand it back twice.
    if (header.dwFlags.load() & WHDR_INQUEUE) {
        SetError(kCantWrite);
        return 0;
    }
    header.dwLoops = 0;
    // Marked queued before the write: the device may hand it back at once.
    header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
    if (device->Write(header.lpData, header.dwBufferLength, index) != audio::kOutputOk) {
        // After a failed write, INQUEUE is dropped but DONE stays clear, so IsBufferFree reports
        // false until MarkBufferFree is called.
        header.dwFlags = WHDR_PREPARED;
        SetError(kCantWrite);
        return 0;
    }
    return 1;
}

int WaveOutDriver::UnprepareBuffer(uint32_t index)
{
    if (!Device() || !ValidIndex(index))
        return 0;
    WAVEHDR& header = headers_[index];
    // Refuses while the buffer is queued. If the flags change between the load and the exchange,
    // the loop reloads them and checks INQUEUE again.
    uint32_t flags = header.dwFlags.load();
    do {
        if (flags & WHDR_INQUEUE)
            return 0;
    } while (!header.dwFlags.compare_exchange_weak(flags, flags & ~WHDR_PREPARED));
    return 1;
}

void WaveOutDriver::SetBufferBytes(uint32_t index, uint32_t bytes)
{
    // Clamped to the buffer size: with bufferBytes_ 17640, a request for 20000 stores 17640.
    if (ValidIndex(index))
        headers_[index].dwBufferLength = bytes < bufferBytes_ ? bytes : bufferBytes_;
}

uint32_t WaveOutDriver::GetBufferBytes(uint32_t index) const
{
    return ValidIndex(index) ? headers_[index].dwBufferLength : 0;
}

char* WaveOutDriver::GetBufferData(uint32_t index)
{
    return ValidIndex(index) ? headers_[index].lpData : nullptr;
}

bool WaveOutDriver::IsBufferFree(uint32_t index) const
{
    // Free means DONE is set, either by the Done notification or by MarkBufferFree; PlayBuffer
    // clears it.
    return ValidIndex(index) && (headers_[index].dwFlags.load() & WHDR_DONE) != 0;
}

void WaveOutDriver::MarkBufferFree(uint32_t index)
{
    // fetch_or leaves PREPARED and INQUEUE as they were.
    if (ValidIndex(index))
        headers_[index].dwFlags.fetch_or(WHDR_DONE);
}

uint32_t WaveOutDriver::GetBufferCount() const
{
    return bufferCount_;
}

uint32_t WaveOutDriver::GetBufferSize() const
{
    return bufferBytes_;
}

int WaveOutDriver::Pause()
{
    auto device = Device();
    return device && device->Pause() == audio::kOutputOk ? 1 : 0;
}

int WaveOutDriver::Restart()
{
    auto device = Device();
    return device && device->Restart() == audio::kOutputOk ? 1 : 0;
}

int WaveOutDriver::Reset()
{
    auto device = Device();
    return device && device->Reset() == audio::kOutputOk ? 1 : 0;
}

// Units are 0 for samples, 1 for milliseconds, 2 for seconds and 3 for bytes; any other unit gives
// 0. For example, 705600 bytes at blockAlign 4 is 176400 samples, which at 44100 Hz is 4000 ms, or
// 4 s.
uint32_t WaveOutDriver::GetPosition(int unit)
{
    auto device = Device();
    if (!device || unit < 0 || unit > 3)
        return 0;
    const uint64_t bytes = device->PositionBytes();
    if (unit == 3)
        return static_cast<uint32_t>(bytes);
    // Uses the device's own format, not format_.
    const audio::OutputFormat& format = device->Format();
    const uint64_t samples = bytes / format.blockAlign;
    // In 64 bits: samples x 1000 passes 32 bits after 97 s at 44100 Hz.
    if (unit == 0)
        return static_cast<uint32_t>(samples);
    if (unit == 1)
        return static_cast<uint32_t>(samples * 1000 / format.sampleRate);
    return static_cast<uint32_t>(samples / format.sampleRate);
}

int WaveOutDriver::Close()
{
    std::lock_guard<std::mutex> openClose(openCloseMutex_);
    auto device = Device();
    if (!device)
        return 0;
    // The reset first takes back the queued buffers. If the close still fails, the device stays
    // held, its error text is kept, and 0 is returned.
    device->Reset();
    const int result = device->Close();
    if (result != audio::kOutputOk) {
        SetError(CloseMessage(result));
        return 0;
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    device_.reset();
    // Back to WAVE_MAPPER, which the volume calls use when no device is open.
    deviceId_ = WAVE_MAPPER;
    return 1;
}

// Goes to the open device's id, or to WAVE_MAPPER when none is open. Right sits in the high 16
// bits and left in the low: left 0x8000 with right 0xFFFF gives 0xFFFF8000. Returns the service's
// result code.
uint32_t WaveOutDriver::SetVolume(uint16_t left, uint16_t right)
{
    int deviceId = WAVE_MAPPER;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        if (device_)
            deviceId = deviceId_;
    }
    return static_cast<uint32_t>(audio::SetOutputVolume(deviceId, (static_cast<uint32_t>(right) << 16) | left));
}

uint32_t WaveOutDriver::GetVolume(uint16_t* left, uint16_t* right)
{
    int deviceId = WAVE_MAPPER;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        if (device_)
            deviceId = deviceId_;
    }
    // The outputs are written only when the read succeeds, and a null pointer is skipped; the high
    // half goes to right and the low half to left, as SetVolume packs them.
    uint32_t volume = 0;
    const int result = audio::GetOutputVolume(deviceId, &volume);
    if (result == audio::kOutputOk) {
        if (left)
            *left = static_cast<uint16_t>(volume & 0xFFFF);
        if (right)
            *right = static_cast<uint16_t>(volume >> 16);
    }
    return static_cast<uint32_t>(result);
}
