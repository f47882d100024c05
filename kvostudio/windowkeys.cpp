/*
 * Decides for each message whether a Return, Escape or Space key-down is used up (true) or passed
 * on (false); only a plain Return on a child push button clicks it before it is used up.
 */
#include "kvostudio/windowkeys.h"

#include "platform/window/button.h"
#include "platform/window/window.h"

using namespace platform;

bool KeepOpenOnKey(const Message& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE && msg.wParam != VK_SPACE)
        return false;
    Window* target = Window::FromHandle(msg.hwnd);
    // With Alt held they press nothing.
    if (msg.message != WM_KEYDOWN || msg.wParam == VK_ESCAPE || !target || target->IsTopLevel() ||
        !IsPushButton(*target))
        return true;
    if (msg.wParam == VK_SPACE)
        return false;
    target->SendMessage(BM_CLICK);
    return true;
}
