#pragma once
// Before a take: what the user is to know of the sound input it will
// record from.

namespace platform {
class Window;
}

// Tells the user, over the owner, when the take will record from another
// device than the one chosen in the preferences (which one, or that none
// can), and asks whether to go on when that device is muted or turned down
// to nothing. False when the take is not to be made.
bool ConfirmTakeInput(platform::Window* owner);
