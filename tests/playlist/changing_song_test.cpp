// The play list reads a song's tags and length on its reader thread while
// the user's other programs may be rewriting the file. A file cut and
// filled again over and over under the readers: every read ends, with the
// song's texts and a time, or refused with a reason.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kvostudio/libskin/audiofileinfo.h"
#include "kvostudio/libskin/id3tagv2.h"
#include "playlist_test_env.h"
#include "tests/support/build_kind.h"

namespace {

// Some megabytes of MP3 frames behind a tag: a walk over them takes long
// enough for the file to change under it.
std::vector<uint8_t> LongSong()
{
    testsupport::Mp3Options options;
    options.infoFrame = false;
    const auto second = testsupport::MakeMp3(testsupport::MakeTone(44100, 2, 1.0, 440, 0.3), options);
    std::vector<uint8_t> bytes =
        testsupport::Id3v2Builder(3).Text("TIT2", testsupport::Id3Text::Latin1, "Long").Build();
    for (int i = 0; i < 200; ++i)
        bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

}  // namespace

TEST(APlayListSong, ThatIsCutAndFilledAgainWhileItIsReadIsReadOrRefusedNeverCrashes)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("long.mp3");
    const auto song = LongSong();
    testsupport::WriteFile(path, song);
    std::string label, title, artist, whole, lyrics;
    int format = -1;
    ASSERT_EQ(GetAudioFileInfo(path.c_str(), label, title, artist, whole, lyrics, format), 1);

    // Cut to half, then filled again in place, as a sync client does.
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const size_t half = song.size() / 2;
        while (!stop) {
            if (::ftruncate(fd, off_t(half)) != 0 ||
                ::pwrite(fd, song.data() + half, song.size() - half, off_t(half)) != ssize_t(song.size() - half))
                break;
            ++changes;
        }
        ::close(fd);
    });

    // Enough reads that a reader of the file in place met it cut every
    // time; the sanitizers' reads are slower, and each meets more changes.
    const int kReads = testsupport::kSanitizedBuild ? 40 : 200;
    int reads = 0, taken = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((reads < kReads || changes < 30) && std::chrono::steady_clock::now() < end) {
        std::string time, whyNot;
        if (GetAudioFileInfo(path.c_str(), label, title, artist, time, lyrics, format, &whyNot)) {
            ++taken;
            EXPECT_EQ(title, "Long");
            EXPECT_LE(time, whole) << "no longer than the whole song";
        } else {
            EXPECT_FALSE(whyNot.empty());
        }
        CId3tagv2 tag;
        tag.Read(path.c_str());
        ++reads;
    }
    stop = true;
    writer.join();
    EXPECT_GE(reads, kReads);
    EXPECT_GE(changes, 30);
    EXPECT_GT(taken, 0);
}
