// Message boxes and file dialogs on Qt Widgets, titled "Kestrova".
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "ui/qt_text.h"

namespace kestrova {

namespace {

// Each call builds its modal box or dialog on the stack, under whichever window is active at that
// moment, runs it to the end and turns the outcome into values free of Qt's own enums. Both file
// dialogs pass their filter through ToQtNameFilters first. A cancelled dialog gives nullopt, which
// callers can tell from an accepted one with an empty path.
QMessageBox::Icon ToQtIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Question:
      return QMessageBox::Question;
    case PromptIcon::Exclamation:
      return QMessageBox::Warning;
    case PromptIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

PromptAnswer QtPrompter::ShowMessage(const QString& text, PromptButtons buttons, PromptIcon icon) {
  QMessageBox box(
      ToQtIcon(icon), ProgramTitle(), text,
      buttons == PromptButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
      QApplication::activeWindow());
  const int answer = box.exec();
  if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
  // Yes must be pressed to count; whatever else ends the box is taken as No.
  return answer == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

QString ToQtNameFilters(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in pairs, and a label with no pattern after it is dropped: "A|*.a|B" splits
  // into three parts, the pair at 0 is used, and at i = 2 the test 3 < 3 ends the loop. Text
  // without a bar gives no filter at all.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i];
    const QString pattern = parts[i + 1];
    // Qt reads the patterns from the parentheses; add them when the label lacks them.
    if (!label.contains(QLatin1Char('(')))
      label += QStringLiteral(" (") + pattern + QLatin1Char(')');
    filters << label;
  }
  return filters.join(QStringLiteral(";;"));
}

std::optional<QString> QtPrompter::ChooseFileToSave(const QString& folder, const QString& filter) {
  QFileDialog dialog(QApplication::activeWindow(), ProgramTitle(), folder, ToQtNameFilters(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The editor asks its own question about replacing a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

std::optional<QString> QtPrompter::ChooseFileToOpen(const QString& folder, const QString& filter) {
  QFileDialog dialog(QApplication::activeWindow(), ProgramTitle(), folder, ToQtNameFilters(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a missing name gets the editor's own message
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace kestrova
