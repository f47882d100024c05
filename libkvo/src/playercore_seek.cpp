// Seek, loop play and reverse play: all three need random access to the
// streams, so they work on sources held whole in memory, never on pushed
// (managed) streams.

#include <algorithm>
#include <cmath>

#include "libkvo/src/clampcast.h"
#include "libkvo/src/playercore.h"

// Unknown formats give 0, and TIME_FORMAT_BYTES is among them since it has no case here. An HMS
// time of 0 h 1 min 2 s 500 ms gives 60000 + 2000 + 500 = 62500 ms.
uint32_t PlayerCore::TimeToMs(int format, const MP3_TIME& t)
{
    switch (format) {
    case TIME_FORMAT_MS:
        return t.ms;
    case TIME_FORMAT_SEC:
        return t.sec * 1000;
    case TIME_FORMAT_HMS:
        return t.hms.hour * 3600000 + t.hms.minute * 60000 + t.hms.second * 1000 + t.hms.millisecond;
    default:
        return 0;
    }
}

// A VBR seek table is interpolated between its per-cent entries; without one the byte offset is
// proportional. For example, 30000 ms of a 120000 ms song whose audio frames take 4000000 bytes
// lands at byte 1000000 from the first frame.
uint32_t PlayerCore::OffsetForTime(const Stream& s, uint32_t t) const
{
    // A zero length would divide by zero below, so such a stream is always placed at its first
    // frame.
    if (lengthMs_ == 0)
        return 0;
    double offset;
    if (s.vbrHeader.found) {
        // Clamped while still a real number: the entry's index must be 0..99
        // whatever the time and length are.
        const double p = std::clamp(double(t) * 100.0 / lengthMs_, 0.0, 100.0);
        const int i = std::min(static_cast<int>(p), 99);
        const double a = s.vbrHeader.toc[i];
        // Past the last entry the table is taken to reach 256, the whole stream size.
        const double b = i == 99 ? 256.0 : s.vbrHeader.toc[i + 1];
        const double f = a + (b - a) * (p - i);
        // The table counts bytes from the start of the VBR header frame,
        // the offset is taken from the first audio frame behind it.
        offset = std::trunc(double(s.size) / 256.0 * f) - s.headerOffset;
    } else {
        // The length counts the audio frames only, so the bytes they take
        // are the measure (a VBR header frame in front is not song time).
        offset = std::trunc(double(t) / lengthMs_ * s.DataBytes());
    }
    return ClampedCast<uint32_t>(offset);
}

// The read pointer, the time base and the byte position are set together. An offset at or past the
// stream's end parks the stream at its end with the song's full length as base, so a stream
// shorter than its partner stays silent there.
void PlayerCore::PlaceStream(Stream& s, uint32_t offset, uint32_t base)
{
    const uint8_t* pos = s.firstFrame + offset;
    if (offset >= static_cast<uint32_t>(s.End() - s.firstFrame)) {
        pos = s.End();
        base = lengthMs_;
    }
    s.readPos = pos;
    s.positionBase = base;
    s.bytePosition = static_cast<uint32_t>(pos - s.firstFrame);
}

// Seeking stops playback if it is running and does not restart it.
int PlayerCore::Seek(int format, MP3_TIME* time, int method)
{
    if (!time)
        return Fail("Seek->MP3_TIME *pTime can't be 0 !");
    if (format == 0)
        return Fail("Seek->Invalid time format !");
    if (managed_)
        return Fail("Seek->This is managed stream. Can't seek !");
    if (!IsOpen())
        return Fail("Seek->Stream isn't open !");

    const uint32_t L = lengthMs_;
    // Byte seeks are measured on stream 1 alone, and the same offset and time base are then given
    // to every stream.
    if (format == TIME_FORMAT_BYTES) {
        const uint32_t b = time->bytes;
        const Stream& s1 = streams_[0];
        const uint32_t S = static_cast<uint32_t>(s1.End() - s1.firstFrame);
        const uint32_t P = s1.bytePosition.load();
        if (playing_.load())
            Stop();
        uint32_t offset;
        switch (method) {
        case SONG_BEGIN: offset = b > S ? S : b; break;
        case SONG_END: offset = b > S ? 0 : S - b; break;
        // With S = 1000 and P = 600, b = 500 gives 500 > 400, so the end (1000); it never wraps
        // past S.
        case SONG_CURRENT_FORWARD: offset = b > S - P ? S : P + b; break;
        // With P = 600, b = 700 exceeds P and clamps to 0 rather than underflowing.
        case SONG_CURRENT_BACKWARD: offset = b > P ? 0 : P - b; break;
        default: offset = 0; break;
        }
        const uint32_t base = BaseForOffset(offset, S);
        for (int i = 0; i < streamCount_; ++i)
            PlaceStream(streams_[i], offset, base);
        return 1;
    }

    const uint32_t t = TimeToMs(format, *time);
    uint32_t position = 0;
    // The current position is read only for the two relative methods.
    if (method == SONG_CURRENT_FORWARD || method == SONG_CURRENT_BACKWARD) {
        MP3_TIME now;
        GetPosition(&now);
        position = now.ms;
    }
    uint32_t T;
    switch (method) {
    case SONG_BEGIN: T = t; break;
    case SONG_END: T = t > L ? 0 : L - t; break;
    // This may pass the song's length; PlaceAtMs then parks every stream at its end.
    case SONG_CURRENT_FORWARD: T = position + t; break;
    case SONG_CURRENT_BACKWARD: T = t > position ? 0 : position - t; break;
    default: T = 0; break;
    }
    if (playing_.load())
        Stop();
    PlaceAtMs(T);
    return 1;
}

// Each stream maps the same time to its own bytes through its own table and size, so streams of
// different bitrates stay in step.
void PlayerCore::PlaceAtMs(uint32_t T)
{
    const uint32_t L = lengthMs_;
    for (int i = 0; i < streamCount_; ++i) {
        Stream& s = streams_[i];
        if (T > L)
            PlaceStream(s, static_cast<uint32_t>(s.End() - s.firstFrame), L);
        else
            PlaceStream(s, OffsetForTime(s, T), T);
    }
}

// This inverts OffsetForTime. Without a table it is linear: offset 500 of S = 1000 in a 200000 ms
// song gives 100000 ms. With a table, the first entry above the target bounds the span, and the
// time is interpolated inside it.
uint32_t PlayerCore::BaseForOffset(uint32_t offset, uint32_t S) const
{
    const Stream& s = streams_[0];
    const uint32_t L = lengthMs_;
    if (S == 0)
        return 0;
    if (!s.vbrHeader.found)
        return static_cast<uint32_t>(MulDiv(offset, L, S));
    // The table counts bytes from the start of the VBR header frame.
    const double total = double(s.size);
    const double target = (double(offset) + s.headerOffset) * 256.0 / total;
    // If no entry exceeds the target, the span runs from entry 0 to entry 99.
    int k = 99, k0 = 0;
    for (int i = 0; i < 100; ++i) {
        if (s.vbrHeader.toc[i] > target) {
            k = i;
            k0 = i > 0 ? i - 1 : 0;
            break;
        }
    }
    const double t0 = k0 / 100.0 * L, t1 = k / 100.0 * L;
    const double b0 = total / 256.0 * s.vbrHeader.toc[k0], b1 = total / 256.0 * s.vbrHeader.toc[k];
    // Two equal entries leave no span, and returning its start avoids a division by zero.
    if (b1 - b0 <= 0)
        return ClampedCast<uint32_t>(t0);
    return ClampedCast<uint32_t>(t0 + (t1 - t0) * (double(offset) + s.headerOffset - b0) / (b1 - b0));
}

int PlayerCore::PlayLoop(int startFormat, MP3_TIME* start, int endFormat, MP3_TIME* end, int repeat)
{
    if (managed_)
        return Fail("PlayLoop->This is dynamic stream. Can't play in loop !");
    if (reverse_.load())
        return Fail("PlayLoop->Stream is in reverse mode. Can't play loop !");
    if (startFormat == TIME_FORMAT_BYTES || endFormat == TIME_FORMAT_BYTES)
        return Fail("PlayLoop->TIME_FORMAT_BYTES not supported !");
    if (!start || !end || startFormat == 0 || endFormat == 0)
        return Fail("PlayLoop->Invalid time format !");
    if (!IsOpen())
        return Fail("PlayLoop->Stream isn't open !");
    const uint32_t a = TimeToMs(startFormat, *start);
    const uint32_t b = TimeToMs(endFormat, *end);
    if (b < a)
        return Fail("PlayLoop->Loop end time is smaller than loop start time !");

    // This is read before the seek, because Seek stops a playing stream.
    const bool wasPlaying = playing_.load() || paused_.load();
    if (!Seek(startFormat, start, SONG_BEGIN))
        return Fail("PlayLoop->Can't seek to start of loop !");
    JoinThread();

    const uint32_t rate = streams_[0].format.sampleRate;
    const uint32_t spf = streams_[0].format.samplesPerFrame;
    loop_ = true;
    loopActive_ = true;
    repeatCount_ = repeat;
    passesDone_ = 0;
    // For example, a 10000 ms loop at 44100 Hz with 1152-sample frames is 441000000 / 1152000,
    // about 383 frames per pass.
    const int32_t frames = MulDiv(int64_t(b) - a, rate, int64_t(spf) * 1000);
    framesPerPass_ = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    // A loop end past the song's length counts samples from the start only to the song's end, not
    // from the frame count.
    const uint64_t samples = lengthMs_ < b ? ClampedCast<uint64_t>((double(lengthMs_) - a) / 1000.0 * rate)
                                           : uint64_t(framesPerPass_) * spf;
    passLengthMs_ = rate ? ClampedCast<uint32_t>(double(samples) * 1000 / rate) : 0;
    continueAfterLoop_ = wasPlaying;
    // These are the positions the seek just placed each stream at.
    for (int i = 0; i < streamCount_; ++i)
        loopStart_[i] = streams_[i].readPos.load();

    if (!StartThread()) {
        loop_ = loopActive_ = false;
        error_.Format("%s->Can't create decoding thread!", names_.classPlayLoop);
        return 0;
    }
    // As Play does: a thread that could not start playing (no sound device)
    // is a failure, with the thread's own text.
    if (startResult_.load() != 1) {
        Stop();
        loop_ = loopActive_ = false;
        return 0;
    }
    return 1;
}

// Every frame whose header parses and fits is recorded and stepped over whole. A frame cut short
// by the end is recorded as the last one, and bytes that are not a frame are passed one at a time
// until the next header. The walk fails only when no frame of the stream's layer is found.
bool PlayerCore::BuildFrameIndex(Stream& s)
{
    s.frameIndex.clear();
    const uint8_t* p = s.firstFrame;
    const uint8_t* end = s.End();
    while (p + 4 <= end) {
        MpegHeader h;
        uint32_t length = 0;
        // Frames of another layer than the stream's are stepped over: the
        // decoder passes them.
        if (ParseMpegHeader(p, h) && (length = h.FrameLength()) >= 4 && p + length <= end) {
            if (h.layer == s.format.layer)
                s.frameIndex.push_back(p);
            p += length;
        } else if (ParseMpegHeader(p, h) && length >= 4) {
            if (h.layer == s.format.layer)
                s.frameIndex.push_back(p);  // the last frame, cut short
            break;
        } else {
            ++p;
        }
    }
    return !s.frameIndex.empty();
}

// Indexes are built once per stream and kept when reverse is switched off. While playing, the
// position is saved, playback stops, the mode flips, and the same millisecond is sought before
// play resumes; otherwise only the flag changes.
int PlayerCore::ReverseMode(int enable)
{
    if (!IsOpen())
        return Fail("ReverseMode->Stream isn't open !");
    if (managed_)
        return Fail("ReverseMode->This is managed stream. Can't use reverse mode !");
    if (enable) {
        for (int i = 0; i < streamCount_; ++i) {
            if (!streams_[i].frameIndex.empty())
                continue;
            try {
                if (!BuildFrameIndex(streams_[i]))
                    return Fail("ReverseMode->There is no mp3 frame in this stream !");
            } catch (const std::bad_alloc&) {
                // A partial index is emptied so that the next enable rebuilds it, since a
                // non-empty index is taken as complete.
                streams_[i].frameIndex.clear();
                return Fail("ReverseMode->Memory allocation error !");
            }
        }
    }
    if (playing_.load()) {
        MP3_TIME now;
        GetPosition(&now);
        Stop();
        reverse_ = enable != 0;
        MP3_TIME target{};
        target.ms = now.ms;
        Seek(TIME_FORMAT_MS, &target, SONG_BEGIN);
        Play();
    } else {
        reverse_ = enable != 0;
    }
    return 1;
}
