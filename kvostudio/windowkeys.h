#pragma once
// Return, Escape and Space in the main window and its playlist, which end
// only by their close button or the Exit command: Return presses the push
// button that has the focus, Space is left to that button (it presses
// itself when let go), and otherwise each of them is used up here, so that
// no key ends the window and nothing is pressed while no button is marked.

#include "platform/window/messages.h"

// True when the key is used up.
bool KeepOpenOnKey(const platform::Message& msg);
