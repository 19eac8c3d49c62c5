// SPDX-License-Identifier: GPL-3.0-or-later
// Where an output photo lies in the whole 360 x 180 degree panorama, as the Photo
// Sphere XMP (GPano) tells viewers: a 2:1 panorama as wide as the canvas, of pixels
// as tall in angle as they are wide, with the canvas a cropped area of it placed
// so that the strip's middle row lies on the panorama's middle row (the horizon
// straight ahead). A turn of the strip (--yaw) is in the pixels and needs no field.
//
// Threads: any.
#pragma once

namespace vistorb {

// The panorama an output photo is, as its layout made it.
struct PanoramaFacts {
  int width = 0;  // the canvas, in pixels
  int height = 0;
  // The canvas row of the horizon (HorizonRow of the engine's placement).
  double horizonRow = 0.0;
  // The canvas was made half as wide (--compress-width): a column spans the angle
  // of two rows.
  bool halfWidth = false;
};

// The GPano numbers, in pixels of the full panorama.
struct PhotoSpherePlacement {
  int fullWidth = 0;      // FullPanoWidthPixels: the canvas width
  int fullHeight = 0;     // FullPanoHeightPixels: half of it
  int croppedWidth = 0;   // CroppedAreaImageWidthPixels: the canvas width
  int croppedHeight = 0;  // CroppedAreaImageHeightPixels
  int croppedLeft = 0;    // CroppedAreaLeftPixels: 0, the canvas spans the full circle
  int croppedTop = 0;     // CroppedAreaTopPixels
};

// The crop lies inside the full panorama whatever the canvas: a canvas that would
// span more than 180 degrees (a Panorama ratio far below 1) is given the whole
// height, squeezed, rather than a crop that viewers move on their own.
PhotoSpherePlacement PlaceOnSphere(const PanoramaFacts& panorama);

}  // namespace vistorb
