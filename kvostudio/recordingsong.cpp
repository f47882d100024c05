// The song side of a take: before the microphone opens, the song's
// accompaniment stream is cut out of its container and checked to decode;
// after the capture the worker decodes it and brings it to the take's
// 44100 Hz 16-bit stereo, so any song that plays can be mixed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kvostudio/global.h"
#include "kvostudio/include/convert/auxiliary.h"
#include "kvostudio/include/convert/mp3decoder.h"
#include "kvostudio/include/convert/mp3towave.h"
#include "kvostudio/include/convert/waveparse.h"
#include "kvostudio/recordingimpl.h"
#include "kvostudio/recordingmix.h"
#include "kvostudio/recordingroom.h"
#include "platform/resample/resample.h"

namespace {

// Enough of the stream to meet its first frame behind any tag or junk.
constexpr size_t kProbeBytes = 1 << 20;

std::string WorkPath(const char* name) { return GetUserDataFilePath(name); }

// True when the MP3 file's first stretch holds a frame that decodes.
bool FirstFrameDecodes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> head(kProbeBytes);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    Mp3PcmFormat format;
    Mp3DecodeStats stats;
    bool decoded = false;
    DecodeMp3Stream(head.data(), head.size(), &format, &stats, [&](const int16_t*, size_t) {
        decoded = true;
        return false;   // one frame tells enough
    });
    return decoded && format.sampleRate > 0 &&
           (format.channels == 1 || format.channels == 2);
}

}  // namespace

bool CRecordingImpl::PrepareSong() {
    for (const char* name : {recfile::kTmpWav, recfile::kOriginKvo, recfile::kParseMp3}) {
        const std::string path = WorkPath(name);
        if (!path.empty()) std::remove(path.c_str());
    }
    const std::string parsed = WorkPath(recfile::kParseMp3);
    if (m_songPath.empty() || parsed.empty()) return Fail(rectext::kSongUnreadable + m_songPath);
    // Cut from the song itself: what the worker mixes is then fixed before
    // the take, whatever happens to the song's file while it is sung.
    CKvoParse splitter;
    errno = 0;
    if (!splitter.Split(m_songPath.c_str(), parsed.c_str(), nullptr)) {
        const int error = errno;
        // A song that cannot be read is refused for what it is; a data
        // folder that cannot take its accompaniment is told as that, with
        // no voice lost: nobody has sung yet.
        const std::string folder = recroom::DataFolder();
        if (!recroom::FolderFailed(folder, error)) {
            // Any other failure is the song's only when the song alone
            // cannot be split.
            CKvoParse probe;
            if (!probe.Split(m_songPath.c_str(), "/dev/null", nullptr))
                return Fail(rectext::kSongUnreadable + m_songPath);
            return Fail(rectext::kSongUnwritable + folder + " (" + std::strerror(error ? error : EIO) + ").");
        }
        uint64_t freeBytes = 0;
        bool writable = true;
        recroom::FolderRoom(folder, freeBytes, writable);
        std::error_code sizeError;
        const uint64_t song = std::filesystem::file_size(m_songPath, sizeError);
        return Fail(recroom::FolderProblem(folder, error) + ": the song's accompaniment needs about " +
                    recroom::SizeText(sizeError ? 0 : song) + " there before a take can start, and it has " +
                    recroom::SizeText(freeBytes) + ".");
    }
    if (!FirstFrameDecodes(parsed)) return Fail(rectext::kAccompanimentUndecodable + m_songPath);
    return true;
}

bool CRecordingImpl::PrepareAccompaniment() {
    const std::string parsed = WorkPath(recfile::kParseMp3);
    const std::string decoded = WorkPath(recfile::kTmpWav);
    mp3toWave converter;
    errno = 0;
    const int converted = converter.Convert(parsed.c_str(), decoded.c_str());
    const int error = errno;
    const std::string decodeError = converter.LastError();
    if (converted == mp3toWave::kNoInput) return Fail(rectext::kSongUnreadable + m_songPath);
    // The split song stays for another try until it is decoded.
    if (converted == mp3toWave::kWriteFailed) return FailWrite(error, rectext::kMixUnwritable);
    if (converted != 0) {
        std::remove(parsed.c_str());
        std::remove(decoded.c_str());
        return Fail(rectext::kAccompanimentUndecodable + (decodeError.empty() ? m_songPath : decodeError));
    }
    if (!NormaliseAccompaniment(decoded)) {
        std::remove(decoded.c_str());
        return false;
    }
    std::remove(parsed.c_str());
    m_tmpWavReady = true;
    return true;
}

bool CRecordingImpl::NormaliseAccompaniment(const std::string& path) {
    CWaveParse wave;
    if (!wave.Load(path.c_str())) return Fail(rectext::kAccompanimentMissing);
    WaveHeader& h = wave.header;
    if (h.formatTag == 1 && h.bitsPerSample == 16 && h.channels == 2 && h.samplesPerSec == 44100) return true;
    if (h.formatTag != 1 || h.bitsPerSample != 16 || (h.channels != 1 && h.channels != 2))
        return Fail(rectext::kAccompanimentUnconvertible + std::to_string(h.channels) + " channel(s), " +
                    std::to_string(h.bitsPerSample) + " bit");

    const size_t frames = wave.data.size() / (2u * h.channels);
    std::vector<int16_t> samples(frames * h.channels);
    std::memcpy(samples.data(), wave.data.data(), samples.size() * 2);
    std::vector<uint8_t>().swap(wave.data);
    if (h.samplesPerSec != 44100) {
        std::vector<int16_t> converted;
        std::string error;
        if (!platform::resample::Resample(samples.data(), frames, h.channels, int(h.samplesPerSec), 44100, converted,
                                          error))
            return Fail(rectext::kAccompanimentUnconvertible + error);
        samples.swap(converted);
    }
    if (h.channels == 1) samples = platform::resample::MonoToStereo(samples.data(), samples.size());

    const uint64_t bytes = uint64_t(samples.size()) * 2;
    if (bytes > std::numeric_limits<uint32_t>::max() - 36) return Fail(rectext::kTooLong);
    h.channels = 2;
    h.samplesPerSec = 44100;
    h.blockAlign = 4;
    h.avgBytesPerSec = 176400;
    errno = 0;
    if (!wave.Save(path.c_str(), recmix::PlainRiffSize(uint32_t(bytes)), uint32_t(bytes),
                   reinterpret_cast<const uint8_t*>(samples.data())))
        return FailWrite(errno, rectext::kMixUnwritable);
    return true;
}

uint64_t CRecordingImpl::AccompanimentWavBytes() const {
    std::FILE* file = std::fopen(WorkPath(recfile::kParseMp3).c_str(), "rb");
    if (!file) return 0;
    std::vector<uint8_t> mp3;
    uint8_t chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) mp3.insert(mp3.end(), chunk, chunk + got);
    std::fclose(file);
    // Counted, not written: as decoded, then as brought to the mix's
    // layout, which is written over it.
    Mp3PcmFormat format;
    Mp3DecodeStats stats;
    uint64_t samples = 0;
    DecodeMp3Stream(mp3.data(), mp3.size(), &format, &stats, [&](const int16_t*, size_t count) {
        samples += count;
        return true;
    });
    if (format.sampleRate <= 0 || format.channels <= 0) return 0;
    const uint64_t frames = samples / uint64_t(format.channels);
    const uint64_t decoded = samples * 2;
    const uint64_t mixed = uint64_t(double(frames) * 44100.0 / format.sampleRate) * 4;
    return std::max(decoded, mixed) + 44;
}
