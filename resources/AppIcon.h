// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon, our own artwork: a bright lens disc on a dark tile above
// the panoramic strip it unwraps into. Drawn from one list of shapes, as pixels
// for the window and the icon theme and as SVG for the scalable theme entry.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <array>

namespace vistorb {

// The icon's name in the icon theme, the desktop file and the AppStream metadata.
inline constexpr const char* APP_ID = "org.vistorb.vistorb";

// The pixel sizes of the hicolor theme that the icon is rendered at.
inline constexpr std::array<int, 7> APP_ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

QImage DrawAppIcon(int size);
QString AppIconSvg();
// Every theme size, for window icons.
QIcon AppIcon();

}  // namespace vistorb
