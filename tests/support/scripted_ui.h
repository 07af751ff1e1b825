// A Ui for tests: answers come from queues the test fills, and every request is recorded so the
// test can assert on the exact texts a person would have seen.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/ui.h"

namespace qh::test {

struct ShownMessage {
  text message;
  text caption;
  MsgIcon icon;
  MsgButtons buttons;
};

struct InputRequest {
  text caption;
  text prompt;
  text initial;
};

struct FileDialogRequest {
  text title;
  std::vector<FileFilter> filters;
  text initialDir;
};

class ScriptedUi : public Ui {
 public:
  std::deque<MsgResult> messageAnswers;          // default when empty: Ok / Yes
  std::deque<std::optional<text>> inputAnswers;  // default when empty: cancelled
  std::deque<std::optional<text>> fileAnswers;   // open, save and folder dialogs share one queue
  std::vector<ShownMessage> messages;
  std::vector<text> dialogTitles;
  std::vector<InputRequest> inputRequests;       // every input box, with its prompt and initial text
  std::vector<FileDialogRequest> fileRequests;   // every open, save and folder dialog
  int pumps = 0;
  int busyDepth = 0;
  std::function<void()> onPump;                  // lets a test act "during" a wait
  std::function<void()> onMessage;               // lets a test look at the window while a box is up

  MsgResult messageBox(const text& message, const text& caption, MsgIcon icon,
                       MsgButtons buttons) override {
    messages.push_back({message, caption, icon, buttons});
    if (onMessage) onMessage();
    if (!messageAnswers.empty()) {
      MsgResult r = messageAnswers.front();
      messageAnswers.pop_front();
      return r;
    }
    if (buttons == MsgButtons::RetryCancel) return MsgResult::Cancel;
    return (buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel) ? MsgResult::Ok : MsgResult::Yes;
  }
  std::optional<text> inputBox(const text& caption, const text& prompt, const text& initial) override {
    dialogTitles.push_back(caption);
    inputRequests.push_back({caption, prompt, initial});
    return pop(inputAnswers);
  }
  std::optional<text> openFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir) override {
    dialogTitles.push_back(title);
    fileRequests.push_back({title, filters, initialDir});
    return pop(fileAnswers);
  }
  std::optional<text> saveFileDialog(const text& title, const std::vector<FileFilter>& filters,
                                     const text& initialDir, const text&) override {
    dialogTitles.push_back(title);
    fileRequests.push_back({title, filters, initialDir});
    return pop(fileAnswers);
  }
  std::optional<text> folderDialog(const text& title, const text& initialDir) override {
    dialogTitles.push_back(title);
    fileRequests.push_back({title, {}, initialDir});
    return pop(fileAnswers);
  }
  void processMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

  const ShownMessage& lastMessage() const {
    if (messages.empty()) throw std::logic_error("no message was shown");
    return messages.back();
  }

 private:
  static std::optional<text> pop(std::deque<std::optional<text>>& q) {
    if (q.empty()) return std::nullopt;
    auto r = q.front();
    q.pop_front();
    return r;
  }
};

}  // namespace qh::test
