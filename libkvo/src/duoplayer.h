/*
 * Declares the player only as an abstract interface of pure virtual methods and a factory, so the
 * concrete type stays hidden from callers. A caller creates one with CreateDuoPlayer, gives it a
 * source, controls it with Play, Seek, Stop and the volume calls, and ends it with Release. For a
 * streaming source, the player asks for more data through the callback set by SetCallbackFunc and
 * is fed with PushDataToStream until a size of 0 ends the stream.
 */
#pragma once
// The two-stream player: decodes stream 1 (accompaniment) and stream 2
// (vocal) of a song in lockstep, mixes them and plays the result. Callers
// see it only through CDuoPlayer and create it with CreateDuoPlayer; it is
// destroyed only by its own Release.
//
// Every operation returns 1 (or a count) on success and 0 on failure, and a
// failure keeps a text "<operation>-><reason>" (at most 511 characters)
// that GetError returns. Nothing throws.

#include <cstdint>

#include "libkvo/src/mp3callback.h"
#include "libkvo/src/playerrecords.h"
#include "libkvo/src/resources.h"

// The destructor is protected, so deleting a CDuoPlayer pointer does not compile outside the class
// and its derived ones; Release is the way to end a player.
class CDuoPlayer {
public:
    virtual int GetVersion() = 0;                                            // 0
    virtual const char* GetError() = 0;                                      // 1
    virtual int EnumerateWaveOut() = 0;                                      // 2
    virtual int GetWaveOutInfo(uint32_t nIndex, WAVEOUT_INFO* pWaveOutInfo) = 0;  // 3
    virtual int SetWaveOutDevice(int nIndex) = 0;                            // 4
    virtual int OpenMp3File(const char* sFileName, int nWaveBufferLengthMs, uint32_t nSeek,
                            uint32_t nFileSize) = 0;                          // 5
    // KvoFile sets fBuffered and fManaged both to 0 to lend a whole song's two buffers, which must
    // then outlive the player. It sets both to 1 to have a first fill copied and the rest pushed
    // later.
    virtual int OpenStream(int fBuffered, int fManaged, const void* sMemStream1, uint32_t nStreamSize1,
                           const void* sMemStream2, uint32_t nStreamSize2,
                           int nWaveBufferLengthMs) = 0;                      // 6
    // nNewDataSize counts the bytes of each stream at once. KvoFile pushes null data with a size
    // of 0 both at the end of the file and after a malformed pair, so that the player stops
    // waiting.
    virtual int PushDataToStream(const void* sMemNewData1, const void* sMemNewData2, uint32_t nNewDataSize) = 0;  // 7
    virtual int IsStreamDataFree(const void* sMemNewData) = 0;               // 8
    virtual int GetStreamLoad(STREAM_LOAD_INFO* pStreamLoadInfo) = 0;        // 9
    virtual int OpenMp3Resource(const ResourceModule* hModule, const char* sResName, const char* sResType,
                                int nWaveBufferLengthMs, uint32_t nSeek, uint32_t nSize) = 0;  // 10
    virtual int Close() = 0;                                                 // 11
    // Returns 0 when nothing starts; KvoFile also calls it right after Seek to play from the
    // placed position.
    virtual int Play() = 0;                                                  // 12
    virtual int PlayLoop(int fFormatStartTime, MP3_TIME* pStartTime, int fFormatEndTime, MP3_TIME* pEndTime,
                         int nNumOfRepeat) = 0;                               // 13
    // KvoFile seeks with TIME_FORMAT_MS and SONG_BEGIN, with pTime->ms counted from the song's
    // start: 2.5 seconds becomes 2500.
    virtual int Seek(int fFormat, MP3_TIME* pTime, int nMoveMethod) = 0;     // 14
    virtual int ReverseMode(int fEnable) = 0;                                // 15
    // By KvoFile's reading, it empties a streaming player's queue only while playing, so data
    // pushed after it stays queued for the next Play.
    virtual int Stop() = 0;                                                  // 16
    virtual int Pause() = 0;                                                 // 17
    virtual int Resume() = 0;                                                // 18
    virtual int GetPosition(MP3_TIME* pTime) = 0;                            // 19
    virtual int SetVolumeMode(int nMode) = 0;                                // 20
    virtual int SetVolume(uint32_t nLeftVolume, uint32_t nRightVolume) = 0;  // 21
    virtual int SetMixLevel(float fLevel) = 0;                               // 22
    virtual int SetWaveOutVolume(uint32_t nLeftVolume, uint32_t nRightVolume) = 0;  // 23
    // KvoFile passes a percent for each side and scales the quieter side by its balance ratio:
    // volume 0.8 with left 50 and right 100 gives 40 and 80.
    virtual int SetPlayerVolume(uint32_t nLeftVolume, uint32_t nRightVolume) = 0;   // 24
    virtual int GetVolume(uint32_t* pnLeftVolume, uint32_t* pnRightVolume) = 0;     // 25
    virtual int GetWaveOutVolume(uint32_t* pnLeftVolume, uint32_t* pnRightVolume) = 0;  // 26
    virtual int GetPlayerVolume(uint32_t* pnLeftVolume, uint32_t* pnRightVolume) = 0;   // 27
    virtual int GetMp3Info(MP3_STREAM_INFO* pInfo) = 0;                      // 28
    virtual int GetSongLengthHMS(MP3_TIME* pLength) = 0;                     // 29
    virtual int GetBitrate(int fAverage) = 0;                                // 30
    // KvoFile treats a nonzero return as success and reads fPlay and fPause, comparing each with
    // 1.
    virtual int GetStatus(MP3_STATUS* pStatus) = 0;                          // 31
    virtual int MixChannels(int fEnable, uint32_t nLeftPercent, uint32_t nRightPercent) = 0;  // 32
    virtual int GetVUData(uint32_t* pnLeftChannel, uint32_t* pnRightChannel) = 0;            // 33
    virtual int VocalCut(int fEnable) = 0;                                   // 34
    virtual int FadeVolume(int fMode, int fFormat, MP3_TIME* pTime) = 0;     // 35
    virtual int FadeVolumeFull(int fMode, int fFormat, MP3_TIME* pTime) = 0; // 36
    virtual int EnableEQ(int fEnable, int fExternal) = 0;                    // 37
    virtual int CreateEqBands(const int* pnFreqPoint, int nNumOfPoints) = 0; // 38
    virtual int GetEqBandFrequencies(int* pnFreqPoint) = 0;                  // 39
    virtual int SetEqBands(int fExternal, int nPreampGain, const int* pnGain, int nNumberOfBands) = 0;     // 40
    virtual int SetEqBandsRaw(int fExternal, int nPreampGain, const int* pnGain, int nNumberOfBands) = 0;  // 41
    virtual int GetEqBands(int fExternal, int* pnPreampGain, int* pnGain) = 0;     // 42
    virtual int GetEqBandsRaw(int fExternal, int* pnPreampGain, int* pnGain) = 0;  // 43
    virtual int LoadID3(int nId3Version, ID3_INFO* pId3Info) = 0;           // 44
    virtual int SetSfxParam(int fEnable, int nMode, int nDelayMs, int nInputGain, int nEchoGain,
                            int nOutputGain) = 0;                             // 45
    virtual int GetSfxParam(int* pnMode, int* pnDelayMs, int* pnInputGain, int* pnEchoGain,
                            int* pnOutputGain) = 0;                           // 46
    virtual int SetSfxModeData(int nMode, const int* pnLeftDelayGains, const int* pnRightDelayGains,
                               int nCount) = 0;                               // 47
    virtual int GetSfxModeData(int nMode, int* pnLeftDelayGains, int* pnRightDelayGains) = 0;  // 48
    // KvoFile calls it first in Close, so buffers lent through OpenStream are freed only after the
    // player is gone.
    virtual int Release() = 0;                                               // 49
    // KvoFile passes itself and answers only the two out-of-data messages, refilling from its file
    // and pushing the next pair; every other message returns 0.
    virtual int SetCallbackFunc(MP3CallBack* pCallbackFunc, uint32_t nMessages) = 0;  // 50
    virtual int GetFFTValues(FFT_STRUCT* pFFT) = 0;                          // 51
    // 1 when the last play ended because the sound output went away under
    // it (GetError says why); the song is placed where it was heard.
    virtual int OutputLost() = 0;                                            // 52

protected:
    // Only Release destroys a player.
    virtual ~CDuoPlayer() = default;
};

// Creates a two-stream player; null when memory runs out.
CDuoPlayer* CreateDuoPlayer();
