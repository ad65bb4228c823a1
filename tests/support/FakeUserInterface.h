#pragma once
// A scripted stand-in for the person at the screen: records every message
// and input prompt, and answers from queues the test fills beforehand.

#include "app/UserInterface.h"

#include <deque>
#include <functional>
#include <vector>

namespace muralo::test {

struct ShownMessage {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
};

class FakeUserInterface : public UserInterface {
public:
    std::vector<ShownMessage> messages;
    std::vector<QString> prompts;
    std::deque<MsgAnswer> answers;             // next answers to message boxes
    std::deque<std::optional<QString>> inputs; // next answers to input boxes
    int hourglassShown = 0;
    int pointerRestored = 0;
    int panelRefreshes = 0;
    int previewRefreshes = 0;
    std::vector<QString> messageWindowTexts;
    // Plays the person's part in an option dialog; dialogsRun counts them.
    std::function<void(DialogForm&)> onDialog;
    int dialogsRun = 0;

    MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                         const QString& title) override {
        messages.push_back({text, buttons, icon, title});
        if (!answers.empty()) {
            const MsgAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        // Unscripted: the first button of the box.
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgAnswer::Yes;
        case MsgButtons::RetryCancel:
            return MsgAnswer::Retry;
        default:
            return MsgAnswer::Ok;
        }
    }

    std::optional<QString> InputBox(const QString& prompt, const QString&,
                                    const QString&) override {
        prompts.push_back(prompt);
        if (inputs.empty()) return std::nullopt;
        const bool given = inputs.front().has_value();
        const QString text = given ? *inputs.front() : QString();
        inputs.pop_front();
        if (!given) return std::nullopt;
        return text;
    }

    void ShowHourglass() override { ++hourglassShown; }
    void RestorePointer() override { ++pointerRestored; }
    void RefreshPropertiesPanel() override { ++panelRefreshes; }
    void RefreshImagePreview() override { ++previewRefreshes; }
    void ShowMessageWindow(const QString& text) override { messageWindowTexts.push_back(text); }
    void RunDialog(DialogForm& form) override {
        ++dialogsRun;
        if (onDialog) onDialog(form);
    }

    QStringList messageTexts() const {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
};

} // namespace muralo::test
