// A prompter for tests: records every message box and file dialog exactly, answers as told.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "ui/prompter.h"

namespace kestrova::testing {

struct ShownMessage {
  QString text;
  PromptButtons buttons;
  PromptIcon icon;
};

struct ShownFileDialog {
  bool save;
  QString folder;
  QString filter;
};

class ScriptedPrompter final : public Prompter {
 public:
  PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) override;
  std::optional<QString> ChooseFileToSave(const QString& folder, const QString& filter) override;
  std::optional<QString> ChooseFileToOpen(const QString& folder, const QString& filter) override;

  // Answers for Yes/No boxes, taken in order; "No" when none is left. OK boxes answer OK.
  std::deque<PromptAnswer> answers;
  // Results of the file dialogs, taken in order; cancel (empty optional) when none is left.
  std::deque<std::optional<QString>> fileChoices;
  // Runs while a message box is "shown", as a real modal box would serve events meanwhile.
  std::function<void(const QString&)> whileShown;

  std::vector<ShownMessage> messages;
  std::vector<ShownFileDialog> fileDialogs;

  QStringList Texts() const;

 private:
  std::optional<QString> TakeChoice();
};

}  // namespace kestrova::testing
