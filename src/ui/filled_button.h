// A push button whose face is filled flat with one colour, as the range buttons show the
// selected range: exactly the colour given, where a style would paint a gradient.
#pragma once

#include <QColor>
#include <QPushButton>

namespace kestrova {

class FilledButton final : public QPushButton {
  Q_OBJECT
 public:
  FilledButton(const QString& caption, QWidget* parent);

  QColor Fill() const { return fill_; }
  void SetFill(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace kestrova
