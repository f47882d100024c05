/*
 * Plays the current song through one of two players it owns, a KvoFile or an Mp3FilePlayer. The
 * player is picked on every call from the last three letters of the stored path, so nearly every
 * method begins by switching on GetFileType. playing_ and paused_ are kept here beside the
 * players' own state: Play sets playing, Pause and a detected output loss leave the song paused,
 * and Stop clears both. Until Play has stored a path, the type is kFileOther, so no player is
 * touched and values read back are zero.
 */
#include "kvostudio/playimpl.h"

#include <algorithm>
#include <cctype>

// Both players are made up front and live as long as this object; only the one that matches the
// current path is driven.
CPlayImpl::CPlayImpl() : kvo_(std::make_unique<KvoFile>()), mp3_(std::make_unique<Mp3FilePlayer>()) {}

// Both players are closed, whichever was in use, before the unique_ptrs free them.
CPlayImpl::~CPlayImpl()
{
    kvo_->Close();
    mp3_->Close();
}

// Takes the last three characters, or the whole path when it has three or fewer, and lower-cases
// them: "Song.KVO" gives kFileKvo, "a.mp3" gives kFileMp3, "x.wav" gives kFileOther. No dot is
// looked for.
int CPlayImpl::FileTypeOf(const std::string& path)
{
    std::string tail = path.size() > 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == "kvo")
        return kFileKvo;
    if (tail == "mp3")
        return kFileMp3;
    return kFileOther;
}

int CPlayImpl::GetFileType() const
{
    return FileTypeOf(path_);
}

// playError_ is cleared first so that LastPlayError tells only of this call; an empty path returns
// 0 and changes nothing else.
int CPlayImpl::Play(const std::string& path, float volume)
{
    // Compared before path_ is overwritten further down.
    const bool sameSong = path == path_;
    playError_.clear();
    if (path.empty())
        return 0;
    if (sameSong && ResumePaused(volume)) {
        playing_ = 1;
        paused_ = 0;
        return 1;
    }

    // Only used when the same song is reopened: a player that is not playing gives its position,
    // so a stopped or placed song goes on from there, while one still playing gives 0 and
    // restarts. This is read from the old path_'s type, which is the new one for the same song.
    float resumeAt = 0.0f;
    switch (GetFileType()) {
    case kFileKvo:
        if (!kvo_->IsPlaying())
            resumeAt = kvo_->GetPositionSeconds();
        break;
    case kFileMp3:
        if (!mp3_->IsPlaying())
            resumeAt = mp3_->GetPositionSeconds();
        break;
    default:
        break;
    }
    // Stop picks its player by path_, so it must run before path_ changes; the same song is not
    // stopped, which keeps its position for the seek below.
    if (!sameSong)
        Stop();
    path_ = path;

    bool started = false;
    switch (GetFileType()) {
    case kFileKvo:
        if (kvo_->Open(path.c_str(), false)) {
            kvo_->SetVolume(volume, 100, 100);
            kvo_->SetMixLevel(1.0f);
            // The same song starts by seeking to resumeAt; a different one starts from the
            // beginning with Play.
            started = sameSong ? kvo_->SeekSeconds(resumeAt) != 0 : kvo_->Play();
        }
        break;
    case kFileMp3:
        if (mp3_->Open(path.c_str())) {
            // The level first: the player decodes ahead at the level it has.
            mp3_->SetVolume(volume, 100, 100);
            started = sameSong ? mp3_->SeekSeconds(resumeAt) : mp3_->Play();
        }
        break;
    default:
        // No player plays this file: refuse it rather than show it playing.
        break;
    }
    if (!started) {
        // Kept before Stop, which may set a text of its own.
        const char* said = nullptr;
        // For kFileOther neither branch runs and playError_ stays empty.
        if (GetFileType() == kFileKvo && kvo_->Player())
            said = kvo_->Player()->GetError();
        else if (GetFileType() == kFileMp3 && mp3_->Player())
            said = mp3_->Player()->GetError();
        playError_ = said ? said : "";
        Stop();
        return 0;
    }
    playing_ = 1;
    paused_ = 0;
    return 1;
}

// Only a player that reports itself paused is resumed. Its level, and for KVO a mix level of 1.0,
// is set before Play so that it resumes at the volume asked for.
bool CPlayImpl::ResumePaused(float volume)
{
    // Reopening would start the song again from a seek, which lands on a
    // frame and, near the end, past what was left to hear.
    switch (GetFileType()) {
    case kFileKvo:
        if (!kvo_->IsPaused())
            return false;
        kvo_->SetVolume(volume, 100, 100);
        kvo_->SetMixLevel(1.0f);
        return kvo_->Play();
    case kFileMp3:
        if (!mp3_->IsPaused())
            return false;
        mp3_->SetVolume(volume, 100, 100);
        return mp3_->Play();
    default:
        return false;
    }
}

// Acts only while this object still holds the song as playing but its player has stopped. If the
// player does not report OutputLost, false is returned and the flags stay as they were.
bool CPlayImpl::TakeOutputLoss(std::string* reason)
{
    if (!playing_ || IsPlaying())
        return false;
    const char* said = nullptr;
    switch (GetFileType()) {
    case kFileKvo:
        if (!kvo_->OutputLost())
            return false;
        said = kvo_->Player()->GetError();
        break;
    case kFileMp3:
        if (!mp3_->OutputLost())
            return false;
        said = mp3_->Player()->GetError();
        break;
    default:
        return false;
    }
    // Marked paused rather than stopped: the next Play of the same path resumes or seeks to the
    // player's position, and Seek only places it.
    playing_ = 0;
    paused_ = 1;
    if (reason) {
        // The player's text names its operation and what went: the sound
        // system's own reason is what the user is told.
        const std::string text = said ? said : "";
        // A text such as "write: device unplugged" gives "device unplugged"; a text without ": "
        // is passed on whole.
        const size_t because = text.find(": ");
        *reason = because == std::string::npos ? text : text.substr(because + 2);
    }
    return true;
}

// The flags become paused even when nothing was playing, so a following Seek only places the song
// and Play takes the same-song path. Always returns 1.
int CPlayImpl::Pause()
{
    playing_ = 0;
    switch (GetFileType()) {
    case kFileKvo:
        if (kvo_->IsPlaying())
            kvo_->Pause();
        break;
    case kFileMp3:
        if (mp3_->IsPlaying())
            mp3_->Pause();
        break;
    default:
        break;
    }
    paused_ = 1;
    return 1;
}

// Clearing both flags means a following Seek calls SeekSeconds rather than PlaceAtSeconds. Always
// returns 1.
int CPlayImpl::Stop()
{
    playing_ = 0;
    paused_ = 0;
    switch (GetFileType()) {
    case kFileKvo:
        kvo_->Stop();
        break;
    case kFileMp3:
        mp3_->Stop();
        break;
    default:
        break;
    }
    return 1;
}

// Asks the player rather than playing_. The two can differ once the song has stopped on its own,
// and TakeOutputLoss relies on that difference.
bool CPlayImpl::IsPlaying()
{
    switch (GetFileType()) {
    case kFileKvo:
        return kvo_->IsPlaying();
    case kFileMp3:
        return mp3_->IsPlaying();
    default:
        return false;
    }
}

// Only a playing player takes the new level; a paused or stopped one gets its level again from
// Play. For KVO, vocalPercent 100 gives mix level 1.0 and 50 gives 0.5; MP3 ignores it.
void CPlayImpl::SetVolume(float volume, unsigned vocalPercent)
{
    switch (GetFileType()) {
    case kFileKvo:
        if (kvo_->IsPlaying()) {
            kvo_->SetVolume(volume, 100, 100);
            kvo_->SetMixLevel(static_cast<float>(vocalPercent) / 100.0f);
        }
        break;
    case kFileMp3:
        if (mp3_->IsPlaying())
            mp3_->SetVolume(volume, 100, 100);
        break;
    default:
        break;
    }
}

int CPlayImpl::Seek(float seconds)
{
    // A paused song moves and stays paused: the next Play continues from
    // the new place (Play resumes the same song from its position).
    const bool paused = paused_ && !playing_;
    switch (GetFileType()) {
    case kFileKvo:
        if (paused)
            kvo_->PlaceAtSeconds(seconds);
        else
            kvo_->SeekSeconds(seconds);
        break;
    case kFileMp3:
        if (paused)
            mp3_->PlaceAtSeconds(seconds);
        else
            mp3_->SeekSeconds(seconds);
        break;
    default:
        break;
    }
    return 1;
}

// 0 for an unknown type, or while no song has been given.
float CPlayImpl::GetPosition()
{
    switch (GetFileType()) {
    case kFileKvo:
        return kvo_->GetPositionSeconds();
    case kFileMp3:
        return mp3_->GetPositionSeconds();
    default:
        return 0.0f;
    }
}

float CPlayImpl::GetLength()
{
    switch (GetFileType()) {
    case kFileKvo:
        return kvo_->GetLengthSeconds();
    case kFileMp3:
        return mp3_->GetLengthSeconds();
    default:
        return 0.0f;
    }
}

// fft is left untouched when the type is neither KVO nor MP3.
void CPlayImpl::GetFFT(FFT_STRUCT* fft)
{
    switch (GetFileType()) {
    case kFileKvo:
        kvo_->GetFFTValues(fft);
        break;
    case kFileMp3:
        mp3_->GetFFTValues(fft);
        break;
    default:
        break;
    }
}
