/*
 * Implements the PlayerCore operations that report errors, list and choose output devices, and
 * fill the caller's status, format, length, position and bit-rate records, plus the mix level and
 * callback setup. Each operation returns 1 on success and 0 on failure, with the failure text
 * stored in error_ through Fail or FailOp. Record queries zero the caller's struct before any
 * other check. Device queries enumerate lazily, on their first use.
 */
#include "libkvo/src/playercore.h"

#include <cstdio>
#include <cstring>

#include "libkvo/src/clampcast.h"
#include "platform/audio/audio_output.h"

PlayerCore::PlayerCore(int streamCount, const PlayerNames& names) : streamCount_(streamCount), names_(names) {}

// Close comes first, then the decoding thread is joined, and the callback channel ends last, so
// the channel still exists while the thread is being joined.
PlayerCore::~PlayerCore()
{
    Close();
    JoinThread();
    callbacks_.End();
}

// Returns 0 so that callers can write return Fail(...) in a single step.
int PlayerCore::Fail(const char* text)
{
    error_.Set(text);
    return 0;
}

// Builds the text "op->reason", e.g. "Seek->Invalid format".
int PlayerCore::FailOp(const char* op, const char* reason)
{
    error_.Format("%s->%s", op, reason);
    return 0;
}

// ---- Devices ----

int PlayerCore::EnumerateWaveOut()
{
    // The cache and its flag are reset first, so a failed enumeration leaves them empty and unset;
    // EnumerateIfNeeded then tries again on its next call.
    deviceInfo_.clear();
    deviceNames_.clear();
    enumerated_ = false;
    const int count = platform::audio::OutputDeviceCount();
    if (count <= 0)
        return Fail("EnumerateWaveOut->There is no wave-out devices !");
    for (int i = 0; i < count; ++i) {
        platform::audio::OutputDeviceCaps caps;
        // A device whose caps cannot be read is skipped, so the count returned can be smaller than
        // the platform's count, down to 0 without any error text.
        if (!platform::audio::GetOutputDeviceCaps(i, &caps))
            continue;
        WAVEOUT_INFO info{};
        info.ManufacturerID = caps.manufacturerId;
        info.ProductID = caps.productId;
        info.DriverVersion = caps.driverVersion;
        info.Formats = caps.formats;
        info.Channels = caps.channels;
        info.Support = caps.support;
        std::snprintf(info.ProductName, sizeof info.ProductName, "%s", caps.name.c_str());
        deviceInfo_.push_back(info);
        deviceNames_.push_back(info.ProductName);
    }
    enumerated_ = true;
    return static_cast<int>(deviceInfo_.size());
}

int PlayerCore::EnumerateIfNeeded()
{
    // Enumerates only when no earlier run completed.
    if (!enumerated_)
        EnumerateWaveOut();
    return static_cast<int>(deviceInfo_.size());
}

int PlayerCore::GetWaveOutInfo(uint32_t index, WAVEOUT_INFO* info)
{
    if (!info)
        return Fail("GetWaveOutInfo->Invalid second parameter. pWaveOutInfo can't be 0 !");
    // Zeroed before the checks, so a failing call still leaves the caller a cleared struct.
    std::memset(info, 0, sizeof *info);
    const int count = EnumerateIfNeeded();
    if (count == 0)
        return Fail("GetWaveOutInfo->There is no wave-out devices !");
    if (index >= static_cast<uint32_t>(count))
        return Fail("GetWaveOutInfo->Invalid first parameter. nIndex is out of bounds !");
    *info = deviceInfo_[index];
    // The last byte is forced to 0, so the name is terminated even if the cached copy was not.
    info->ProductName[sizeof info->ProductName - 1] = 0;
    return 1;
}

int PlayerCore::SetWaveOutDevice(int index)
{
    const int count = EnumerateIfNeeded();
    if (count == 0)
        return Fail("SetWaveOutDevice->There is no wave-out devices !");
    // -1, also the initial value of device_, is accepted as well as 0..count-1.
    if (index != -1 && (index < 0 || index >= count))
        return Fail("SetWaveOutDevice->Invalid first parameter. nIndex is out of bounds !");
    // Only records the choice; no device is opened here.
    device_ = index;
    return 1;
}

// ---- Records ----

int PlayerCore::GetStatus(MP3_STATUS* status)
{
    if (!status)
        return Fail("GetStatus->MP3_STATUS *pStatus - this parameter can't be NULL");
    std::memset(status, 0, sizeof *status);
    // Each flag is loaded once, so exactly one of fPause, fPlay and fStop comes out 1: paused
    // wins, otherwise playing decides between play and stop.
    const bool paused = paused_.load();
    const bool playing = playing_.load();
    status->fPause = paused ? 1 : 0;
    status->fPlay = (!paused && playing) ? 1 : 0;
    status->fStop = (!paused && !playing) ? 1 : 0;
    status->fEcho = echo_.load();
    status->nSfxMode = echoMode_;
    status->fExternalEQ = firReady_.load();
    status->fInternalEQ = subbandEq_.load();
    status->fVocalCut = vocalCut_.load();
    status->fChannelMix = channelMix_.load();
    {
        // The fade flags and the volume mode belong to fadeMutex_ and are read under it.
        std::lock_guard<std::mutex> lock(fadeMutex_);
        status->fFadeIn = fadeUp_;
        status->fFadeOut = fadeDown_;
        status->fInternalVolume = volumeMode_ == VOLUME_MODE_SOFTWARE;
    }
    status->fLoop = loopActive_.load();
    status->fReverse = reverse_.load();
    return 1;
}

int PlayerCore::GetMp3Info(MP3_STREAM_INFO* info)
{
    if (!info) {
        error_.Format("%s->Invalid parameter !\r\nMP3_STREAM_INFO *pInfo can't be NULL !", names_.getInfo);
        return 0;
    }
    std::memset(info, 0, sizeof *info);
    if (!IsOpen()) {
        error_.Format("%s->Stream isn't open !", names_.getInfo);
        return 0;
    }
    const Stream& s = streams_[0];
    const StreamFormat& f = s.format;
    info->nMPEGVersion = versionCode_;
    // Layers 1, 2 and 3 are reported as the bit values 1, 2 and 4; any other layer gives 0.
    info->nLayer = f.layer == 1 ? 1 : (f.layer == 2 ? 2 : (f.layer == 3 ? 4 : 0));
    static const int kModes[4] = {8, 4, 2, 1};  // stereo, joint, dual, single
    // The mode is masked to two bits before indexing, e.g. mode 1 (joint) gives 4.
    info->nChannelMode = kModes[f.mode & 3];
    static const int kEmphasis[4] = {1, 2, 8, 4};  // none, 50/15, reserved, CCITT
    info->nEmphasis = kEmphasis[f.emphasis & 3];
    info->nSampleRate = f.sampleRate;
    info->nHeaderStart = s.headerOffset;
    info->nChannel = f.channels;
    info->fVbr = f.vbr ? 1 : 0;
    // Reported in kbps: a VBR stream gives its average, e.g. 128000 gives 128.
    info->nBitrate = f.vbr ? f.averageBitrate / 1000 : f.bitrate / 1000;
    return 1;
}

// ms is split into clock fields, e.g. 3723456 gives sec 3723, hour 1, minute 2, second 3,
// millisecond 456.
static void FillTime(MP3_TIME* t, uint32_t ms)
{
    t->ms = ms;
    t->sec = ms / 1000;
    t->hms.hour = ms / 3600000;
    t->hms.minute = ms % 3600000 / 60000;
    t->hms.second = ms % 60000 / 1000;
    t->hms.millisecond = ms % 1000;
}

int PlayerCore::GetSongLengthHMS(MP3_TIME* length)
{
    if (!length)
        return Fail("GetSongLengthHMS->MP3_TIME *pLength - this parameter can't be NULL");
    std::memset(length, 0, sizeof *length);
    FillTime(length, lengthMs_);
    length->bytes = streams_[0].size;
    length->frames = totalFrames_;
    return 1;
}

int PlayerCore::GetPosition(MP3_TIME* time)
{
    if (!time)
        return Fail("GetPosition->MP3_TIME *pTime - this parameter can't be NULL");
    std::memset(time, 0, sizeof *time);
    // With no source open this still succeeds, with an all-zero time.
    if (!IsOpen())
        return 1;
    // Elapsed device time counts only while playing; when paused or stopped the position is the
    // base alone.
    const uint32_t elapsed = playing_.load() ? ElapsedMs() : 0;
    const uint32_t base = streams_[0].positionBase.load();
    uint32_t ms;
    if (reverse_.load()) {
        // In reverse the position counts down from the base and stops at 0.
        ms = elapsed > base ? 0 : base - elapsed;
    } else if (loopActive_.load() && passesDone_.load() > 0 && passLengthMs_ > 0) {
        // Whole passes already played are taken off; while the device is
        // still inside the last finished pass, one pass fewer is counted.
        uint64_t passes = static_cast<uint64_t>(passesDone_.load());
        // Example: base 10000, pass 4000, passesDone 2, elapsed 7000. Since 7000 < 8000, passes
        // drops to 1, and ms = 10000 + 3000 = 13000.
        while (passes > 0 && elapsed < passes * passLengthMs_)
            --passes;
        ms = base + static_cast<uint32_t>(elapsed - passes * passLengthMs_);
    } else {
        ms = base + elapsed;
    }
    FillTime(time, ms);
    time->bytes = streams_[0].bytePosition.load();
    // The frame count is scaled from the time share, e.g. half of lengthMs_ gives half of
    // totalFrames_; a zero length gives 0.
    time->frames = lengthMs_ ? ClampedCast<uint32_t>(static_cast<double>(ms) / lengthMs_ * totalFrames_) : 0;
    return 1;
}

int PlayerCore::GetBitrate(int average)
{
    if (!IsOpen())
        return 0;
    const Stream& s = streams_[0];
    // With average 0 the result is the latest frame's bit rate; otherwise it is the mean of the
    // per-frame kbps, which is 0 until a frame has been counted.
    if (!average)
        return static_cast<int>(s.currentBitrate.load() / 1000);
    const uint32_t frames = s.framesCounted.load();
    return frames ? static_cast<int>(s.kbpsSum.load() / frames) : 0;
}

int PlayerCore::SetMixLevel(float level)
{
    // Only stored: no range check is made, and the result is always 1.
    mixLevel_.store(level);
    return 1;
}

int PlayerCore::SetCallback(CallbackChannel::Handler handler, uint32_t mask)
{
    // An empty handler stops the channel and counts as success.
    if (!handler) {
        callbacks_.End();
        return 1;
    }
    if (!callbacks_.Start(std::move(handler), mask))
        return Fail("SetCallbackFunc->Can't create callback thread !");
    return 1;
}
