#include "kvostudio/takeinput.h"

#include <string>

#include "kvostudio/mixer.h"
#include "platform/window/message_box.h"

using namespace platform;

namespace {

constexpr char kCaption[] = "KVO Studio";

}  // namespace

bool ConfirmTakeInput(Window* owner)
{
    // Devices come and go while a message is up: what was said must hold
    // for the device the take starts with, so a change meanwhile is told
    // anew.
    for (;;) {
        const std::string device = TakeInputName();
        bool said = false;
        if (const std::string notice = StandInInputNotice(); !notice.empty()) {
            MessageBox(owner, notice, kCaption, MB_OK | MB_ICONINFORMATION);
            said = true;
        }
        if (ChosenInputUnavailable() && TakeInputName() == device)
            return false;
        if (const std::string question = QuietInputQuestion(); !question.empty()) {
            if (MessageBox(owner, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return false;
            said = true;
        }
        if (!said || TakeInputName() == device)
            return true;
    }
}
