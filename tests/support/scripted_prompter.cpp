// A prompter for tests: records every message box and file dialog exactly, answers as told.
#include "support/scripted_prompter.h"

#include <QStringList>

namespace kestrova::testing {

// Answers prompts at once from queues the test fills, so nothing waits for a user. Each call is
// recorded before its answer is chosen, and both file dialogs share one queue of choices, used in
// call order.
PromptAnswer ScriptedPrompter::ShowMessage(const QString& text, PromptButtons buttons,
                                           PromptIcon icon) {
  messages.push_back({text, buttons, icon});
  // Runs before the queue is looked at, so the callback can still add the answer to this very box.
  if (whileShown) whileShown(text);
  // An OK box leaves the queue untouched; only other boxes use up an answer.
  if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
  if (answers.empty()) return PromptAnswer::No;
  const PromptAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<QString> ScriptedPrompter::ChooseFileToSave(const QString& folder,
                                                          const QString& filter) {
  fileDialogs.push_back({true, folder, filter});
  return TakeChoice();
}

std::optional<QString> ScriptedPrompter::ChooseFileToOpen(const QString& folder,
                                                          const QString& filter) {
  fileDialogs.push_back({false, folder, filter});
  return TakeChoice();
}

std::optional<QString> ScriptedPrompter::TakeChoice() {
  if (fileChoices.empty()) return std::nullopt;
  // A queued empty optional is a scripted cancel and is used up like a path.
  const bool chosen = fileChoices.front().has_value();
  const QString path = chosen ? *fileChoices.front() : QString();
  fileChoices.pop_front();
  if (!chosen) return std::nullopt;
  return path;
}

QStringList ScriptedPrompter::Texts() const {
  QStringList texts;
  for (const ShownMessage& message : messages) texts << message.text;
  return texts;
}

}  // namespace kestrova::testing
