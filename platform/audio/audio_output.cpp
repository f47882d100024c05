/*
 * Chooses the sound system through which output devices are counted, described and opened, and
 * keeps the reason the last open failed. A backend set by UseSimulatedOutput or UseSdlOutput stays
 * until UseDefaultOutput clears it. While it is cleared, each call asks again whether the sound
 * server is in use. OpenOutput checks the device id and the format before handing off to the
 * backend. Both OpenOutput and the backend can leave a reason in a shared string, which
 * OutputOpenFailureText turns into text for the user. Separate mutexes guard the backend choice
 * and that string.
 */
#include "platform/audio/audio_output.h"

#include <mutex>

#include "platform/audio/sdl_output.h"
#include "platform/audio/server_output.h"
#include "platform/audio/sim_output.h"
#include "platform/soundserver/sound_server.h"
#include "platform/soundserver/thread_priority.h"

namespace platform::audio {

namespace {

std::mutex g_backendMutex;
std::shared_ptr<OutputBackend> g_backend;   // null: chosen at each use

// The players open their device on their own threads; the reason is read
// on another one.
std::mutex g_errorMutex;
std::string g_openError;

// Asked at every use, as the capture side asks, so that output and input
// go through the same sound system, and a server that starts or ends
// while the program runs is followed.
std::shared_ptr<OutputBackend> CurrentBackend()
{
    {
        std::lock_guard<std::mutex> lock(g_backendMutex);
        if (g_backend)
            return g_backend;
    }
    // Without an override, a new backend is made on each call and is not kept, and the lock is
    // already released while it is made.
    return soundserver::UseSoundServer() ? MakeServerOutput() : MakeSdlOutput();
}

}  // namespace

void UseSimulatedOutput(std::shared_ptr<SimulatedOutput> output)
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend = std::move(output);
}

void UseSdlOutput()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend = MakeSdlOutput();
}

void UseDefaultOutput()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend.reset();
}

int CheckOutputFormat(const OutputFormat& f)
{
    // For 44100 Hz stereo 16-bit, blockAlign must be 2 * 16 / 8 = 4 and avgBytesPerSec must be
    // 44100 * 4 = 176400.
    const bool ok = f.formatTag == kFormatPcm && (f.channels == 1 || f.channels == 2) &&
                    (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
                    f.sampleRate >= 1000 && f.sampleRate <= 192000 &&
                    f.blockAlign == f.channels * f.bitsPerSample / 8 &&
                    f.avgBytesPerSec == f.sampleRate * f.blockAlign;
    return ok ? kOutputOk : kOutputBadFormat;
}

uint32_t OutputFormatBit(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample)
{
    static const uint32_t kRates[] = {11025, 22050, 44100, 48000, 96000};
    for (uint32_t i = 0; i < 5; ++i) {
        if (kRates[i] != sampleRate)
            continue;
        if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16))
            return 0;
        // Each listed rate owns four bits, with +1 for stereo and +2 for 16-bit. For example,
        // 44100 Hz (i = 2) stereo 16-bit gives bit 8 + 1 + 2 = 11, which is 0x800.
        return 1u << (i * 4 + (channels == 2 ? 1 : 0) + (bitsPerSample == 16 ? 2 : 0));
    }
    return 0;
}

OutputDeviceCaps ConvertingDeviceCaps(const std::string& name)
{
    OutputDeviceCaps caps;
    // All 20 combinations are listed rates, so every bit from 0 to 19 ends up set.
    for (uint32_t rate : {11025u, 22050u, 44100u, 48000u, 96000u}) {
        for (uint16_t channels : {1, 2}) {
            for (uint16_t bits : {8, 16})
                caps.formats |= OutputFormatBit(rate, channels, bits);
        }
    }
    caps.channels = 2;
    caps.support = kSupportVolume | kSupportLrVolume | kSupportSampleAccurate;
    caps.name = name;
    return caps;
}

int OutputDeviceCount()
{
    // The count comes from whichever backend is current now, so it can change between calls as the
    // server starts or stops.
    return CurrentBackend()->DeviceCount();
}

bool GetOutputDeviceCaps(int index, OutputDeviceCaps* caps)
{
    if (!caps || index < 0)
        return false;
    return CurrentBackend()->DeviceCaps(index, caps);
}

int OpenOutput(int deviceId, const OutputFormat& format, OutputCallback callback,
               std::unique_ptr<OutputDevice>* device)
{
    if (!device)
        return kOutputError;
    // The device is cleared first, so every failed return leaves the caller without a device.
    device->reset();
    // Ids below the default are refused here; ids past the device count are left to the backend to
    // judge.
    if (deviceId < kDefaultOutputDevice)
        return kOutputBadDeviceId;
    const int formatResult = CheckOutputFormat(format);
    if (formatResult != kOutputOk)
        return formatResult;
    if (!callback)
        callback = [](OutputMessage, uintptr_t) {};
    // The reason is cleared before the open, so any reason present afterwards was noted by the
    // backend during this open. A failure with no noted reason gets a generic text carrying the
    // result number.
    NoteOutputOpenError({});
    const int result = CurrentBackend()->Open(deviceId, format, std::move(callback), device);
    std::lock_guard<std::mutex> lock(g_errorMutex);
    if (result == kOutputOk)
        g_openError.clear();
    else if (g_openError.empty())
        g_openError = "the sound output refused to open (code " + std::to_string(result) + ")";
    return result;
}

void NoteOutputOpenError(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_openError = reason;
}

std::string LastOutputOpenError()
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    return g_openError;
}

bool RaiseSoundMakingThread()
{
    return soundserver::RaiseCurrentThread(soundserver::SoundWork::Making);
}

std::string OutputOpenFailureText()
{
    const std::string reason = LastOutputOpenError();
    // With no reason recorded, the text is empty, so callers have nothing to show.
    if (reason.empty())
        return {};
    return "No sound output could be opened to play on; check that speakers or headphones are connected and "
           "switched on (" + reason + ").";
}

}  // namespace platform::audio
