#pragma once
// Threads that carry sound to the speakers ask the system to run them
// before ordinary work, so that a busy machine does not hold them up past
// what the sound server has buffered: the thread that answers the server's
// requests for sound as a real-time thread, the threads that make the
// sound at a raised priority. The system grants it to privileged users and
// to those it allows real-time or raised scheduling (limits such as an
// audio group's); elsewhere the thread runs as before.

namespace platform::soundserver {

enum class SoundWork {
    Answering,  // answers the server's requests (little work, at once)
    Making,     // decodes and mixes the sound ahead of them
};

// For the calling thread; false where the system refused.
bool RaiseCurrentThread(SoundWork work);

}  // namespace platform::soundserver
