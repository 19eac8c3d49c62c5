// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/AppIcon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace vistorb {

namespace {

// Geometry on a 1 x 1 square.
struct Shape {
  enum class Kind { RoundedRect, Circle } kind;
  double x, y;           // RoundedRect: top left; Circle: centre
  double width, height;  // RoundedRect only
  double radius;         // corner radius, or the circle's radius
  const char* colour;
};

constexpr std::array<Shape, 5> SHAPES = {{
    {Shape::Kind::RoundedRect, 0.0625, 0.0625, 0.875, 0.875, 0.18, "#1e2a3a"},  // tile
    {Shape::Kind::Circle, 0.5, 0.40, 0.0, 0.0, 0.25, "#f5efd8"},                // lens disc
    {Shape::Kind::Circle, 0.5, 0.40, 0.0, 0.0, 0.11, "#2b6cb0"},                // lens centre
    {Shape::Kind::Circle, 0.445, 0.345, 0.0, 0.0, 0.035, "#ffffff"},            // glint
    {Shape::Kind::RoundedRect, 0.16, 0.72, 0.68, 0.12, 0.03, "#f29e38"},        // strip
}};

}  // namespace

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.scale(size, size);
  for (const Shape& shape : SHAPES) {
    painter.setBrush(QColor(QLatin1String(shape.colour)));
    if (shape.kind == Shape::Kind::Circle) {
      painter.drawEllipse(QPointF(shape.x, shape.y), shape.radius, shape.radius);
    } else {
      painter.drawRoundedRect(QRectF(shape.x, shape.y, shape.width, shape.height), shape.radius,
                              shape.radius);
    }
  }
  return image;
}

QString AppIconSvg() {
  constexpr double side = 256;
  QString svg = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n");
  for (const Shape& shape : SHAPES) {
    if (shape.kind == Shape::Kind::Circle) {
      svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                 .arg(shape.x * side)
                 .arg(shape.y * side)
                 .arg(shape.radius * side)
                 .arg(QLatin1String(shape.colour));
    } else {
      svg += QStringLiteral(
                 "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
                 .arg(shape.x * side)
                 .arg(shape.y * side)
                 .arg(shape.width * side)
                 .arg(shape.height * side)
                 .arg(shape.radius * side)
                 .arg(QLatin1String(shape.colour));
    }
  }
  svg += QStringLiteral("</svg>\n");
  return svg;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : APP_ICON_SIZES) icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  return icon;
}

}  // namespace vistorb
