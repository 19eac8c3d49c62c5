// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace vistorb {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // File names and paths may look like markup ("a<b>c</b>.mp4"): shown as written.
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetValue(const QString& text) {
  setText(text);
  UpdateToolTip();
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() { setToolTip(shownText() == text() ? QString() : text()); }

}  // namespace vistorb
