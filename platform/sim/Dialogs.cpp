// The message box and the dialogs: recorded, answered by the script.
#include "platform/sim/SimPlatform.h"

namespace pw::sim {

MessageAnswer SimPlatform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    messagesShown_.push_back({text, title, buttons});
    if (messageScript_.empty()) return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    const MessageAnswer answer = messageScript_.front();
    messageScript_.pop_front();
    return answer;
}

void SimPlatform::showDialog(const DialogModel& dialog) { dialogsShown_.push_back(dialog); }

}  // namespace pw::sim
