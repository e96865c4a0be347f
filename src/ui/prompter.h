// The one seam for message boxes and file dialogs. The program uses QtPrompter; tests put a
// scripted prompter in its place that records every text and answers as told.
#pragma once

#include <optional>

#include <QString>

namespace kestrova {

enum class PromptButtons { Ok, YesNo };
enum class PromptIcon { None, Question, Exclamation };
enum class PromptAnswer { Ok, Yes, No };

class Prompter {
 public:
  virtual ~Prompter() = default;

  // A modal message box titled with the program's name; returns the button pressed.
  virtual PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) = 0;

  // File dialogs. `filter` is in the form "label|pattern|label|pattern". Empty optional when
  // the user cancels; otherwise the full path chosen (which may be empty).
  virtual std::optional<QString> ChooseFileToSave(const QString& folder, const QString& filter) = 0;
  virtual std::optional<QString> ChooseFileToOpen(const QString& folder, const QString& filter) = 0;
};

}  // namespace kestrova
