// SPDX-License-Identifier: GPL-3.0-or-later
// A value field that shows a text too long for it elided in the middle ("/home/…/clip.mp4"),
// with the whole text as its tooltip. text() stays the whole text, so readers of
// the field (and of the screen) get what was set. UI thread only.
#pragma once

#include <QLabel>
#include <QString>

namespace vistorb {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetValue(const QString& text);
  // What the field paints: the text, or its elided form when it does not fit.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateToolTip();
};

}  // namespace vistorb
