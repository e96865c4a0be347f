// A check box that a click always leaves ticked or clear. The program may still set it grey (a
// stored state of 2 restores so); the next click ticks it and the grey is not offered again.
#pragma once

#include <QCheckBox>

namespace kestrova {

class TwoStateCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    const bool tick = checkState() != Qt::Checked;
    setTristate(false);
    setCheckState(tick ? Qt::Checked : Qt::Unchecked);
  }
};

}  // namespace kestrova
