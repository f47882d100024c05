/*
 * Brings interleaved 16-bit PCM to another rate, or one channel to two, through libsamplerate.
 * Resample and ResampleByRatio check their arguments, copy the input when no conversion is needed,
 * and otherwise hand it to Convert. Convert feeds the converter in fixed chunks through float
 * buffers and then cuts or zero-pads the result to the frame count the caller asked for. Nothing
 * is kept between calls; each conversion makes and frees its own converter state.
 */
#include "platform/resample/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <memory>

namespace platform::resample {

namespace {

// Frames converted per call: small enough that the float copies stay a
// few hundred kilobytes whatever the song's length.
constexpr size_t kChunkFrames = 16384;

// Lets a unique_ptr hold the converter state, so src_delete runs on every return from Convert,
// including the error paths.
struct StateDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

}  // namespace

// Frame i lands at samples 2i and 2i+1; zero frames give an empty vector.
std::vector<int16_t> MonoToStereo(const int16_t* mono, size_t frames)
{
    std::vector<int16_t> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = mono[i];
    }
    return stereo;
}

// The product is taken in 128 bits so that a huge frame count times the rate cannot overflow. Half
// the source rate is added before dividing, which rounds to the nearest frame: 1000 frames from
// 44100 to 48000 are 48,000,000 plus 22,050, divided by 44100, giving 1088.
size_t ConvertedFrames(size_t frames, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0)
        return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(frames) * unsigned(toRate);
    return static_cast<size_t>((scaled + unsigned(fromRate) / 2) / unsigned(fromRate));
}

namespace {

// Converts in chunks until the converter has flushed everything after end of input, or until
// enough output exists and all input is used. On success out holds exactly wanted frames.
bool Convert(const int16_t* in, size_t frames, size_t ch, double ratio, size_t wanted, std::vector<int16_t>& out,
             std::string& error)
{
    int code = 0;
    std::unique_ptr<SRC_STATE, StateDeleter> state(src_new(SRC_SINC_MEDIUM_QUALITY, int(ch), &code));
    if (!state) {
        error = src_strerror(code);
        return false;
    }

    // One chunk's worth of output at this ratio, plus 64 frames of slack for the converter's
    // filter tail.
    const size_t outChunk = size_t(double(kChunkFrames) * ratio) + 64;
    std::vector<float> inBuf(kChunkFrames * ch);
    std::vector<float> outBuf(outChunk * ch);
    std::vector<int16_t> shorts(outChunk * ch);
    out.reserve(wanted * ch);

    size_t used = 0;
    for (;;) {
        // Once all input is used, n is 0 and the loop only drains what the converter still holds.
        const size_t n = std::min(kChunkFrames, frames - used);
        src_short_to_float_array(in + used * ch, inBuf.data(), int(n * ch));
        SRC_DATA data{};
        data.data_in = inBuf.data();
        data.input_frames = long(n);
        data.data_out = outBuf.data();
        data.output_frames = long(outChunk);
        // End of input is flagged with the last chunk and on every draining pass after it.
        data.end_of_input = used + n >= frames ? 1 : 0;
        data.src_ratio = ratio;
        if (const int failed = src_process(state.get(), &data)) {
            out.clear();
            error = src_strerror(failed);
            return false;
        }
        // The converter may take fewer frames than offered; used advances only by what it
        // consumed.
        used += size_t(data.input_frames_used);
        const size_t made = size_t(data.output_frames_gen);
        src_float_to_short_array(outBuf.data(), shorts.data(), int(made * ch));
        out.insert(out.end(), shorts.begin(), shorts.begin() + std::ptrdiff_t(made * ch));
        // After end of input, an empty pass means the converter has nothing left.
        if (data.end_of_input && made == 0)
            break;
        if (out.size() >= wanted * ch && used >= frames)
            break;
    }
    // The converter may give a frame more or less at the end than the exact
    // ratio says; the timeline of the result is the ratio's.
    out.resize(wanted * ch, 0);
    return true;
}

}  // namespace

// Channel counts above 8 are refused along with non-positive rates.
bool Resample(const int16_t* in, size_t frames, int channels, int fromRate, int toRate, std::vector<int16_t>& out,
              std::string& error)
{
    out.clear();
    error.clear();
    if (channels < 1 || channels > 8 || fromRate <= 0 || toRate <= 0) {
        error = "unusable audio layout: " + std::to_string(fromRate) + " Hz to " + std::to_string(toRate) +
                " Hz, " + std::to_string(channels) + " channel(s)";
        return false;
    }
    const size_t ch = size_t(channels);
    // Equal rates copy the frames unchanged; ConvertedFrames gives the same count there.
    if (fromRate == toRate) {
        out.assign(in, in + frames * ch);
        return true;
    }
    const double ratio = double(toRate) / double(fromRate);
    // Refuses ratios that libsamplerate cannot convert.
    if (!src_is_valid_ratio(ratio)) {
        error = "the rates " + std::to_string(fromRate) + " Hz and " + std::to_string(toRate) +
                " Hz are too far apart to convert";
        return false;
    }
    return Convert(in, frames, ch, ratio, ConvertedFrames(frames, fromRate, toRate), out, error);
}

bool ResampleByRatio(const int16_t* in, size_t frames, int channels, double ratio, size_t outFrames,
                     std::vector<int16_t>& out, std::string& error)
{
    out.clear();
    error.clear();
    // The !(ratio > 0) test also turns away NaN, which compares false with everything.
    if (channels < 1 || channels > 8 || !(ratio > 0) || !src_is_valid_ratio(ratio)) {
        error = "unusable conversion: " + std::to_string(channels) + " channel(s) at a ratio of " +
                std::to_string(ratio);
        return false;
    }
    const size_t ch = size_t(channels);
    // The input is copied as is, then cut to outFrames or padded with silence to reach it.
    if (ratio == 1.0) {
        out.assign(in, in + std::min(frames, outFrames) * ch);
        out.resize(outFrames * ch, 0);
        return true;
    }
    return Convert(in, frames, ch, ratio, outFrames, out, error);
}

}  // namespace platform::resample
