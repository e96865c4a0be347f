// Message boxes and file dialogs on Qt Widgets, titled "Kestrova".
#pragma once

#include "ui/prompter.h"

namespace kestrova {

class QtPrompter final : public Prompter {
 public:
  PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) override;
  std::optional<QString> ChooseFileToSave(const QString& folder, const QString& filter) override;
  std::optional<QString> ChooseFileToOpen(const QString& folder, const QString& filter) override;
};

// "Label (*.cal)|*.cal|All (*.*)|*.*" as a Qt name filter list ("Label (*.cal);;All (*.*)").
QString ToQtNameFilters(const QString& pipeFilter);

}  // namespace kestrova
