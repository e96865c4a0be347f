// The status light: a filled circle whose colour tells the state of the meter link.
#pragma once

#include <QColor>
#include <QWidget>

namespace kestrova {

inline const QColor kGreen{0, 255, 0};
inline const QColor kYellow{255, 255, 0};

class StatusLight final : public QWidget {
  Q_OBJECT
 public:
  explicit StatusLight(QWidget* parent = nullptr);

  QColor FillColor() const { return fill_; }
  void SetFillColor(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_ = kYellow;
};

}  // namespace kestrova
