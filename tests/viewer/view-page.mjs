// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the panorama the query names (?panorama=PATH&kind=photo|video&fov=DEGREES)
// in Photo Sphere Viewer as a page shows it to a person: the viewer reads a photo's
// Photo Sphere XMP itself and lays a video's picture out by its own rules. The
// driver waits for window.viewerReady (the first picture on screen; rejected with
// the viewer's error) and turns the view with window.showView(yaw, pitch) in
// degrees, which resolves once the turned view has been drawn.
import { Viewer } from '@photo-sphere-viewer/core';
import { EquirectangularVideoAdapter } from '@photo-sphere-viewer/equirectangular-video-adapter';
import { VideoPlugin } from '@photo-sphere-viewer/video-plugin';

const query = new URLSearchParams(window.location.search);
const panorama = query.get('panorama');
const isVideo = query.get('kind') === 'video';
const fovDegrees = Number(query.get('fov'));

const radians = (degrees) => (degrees * Math.PI) / 180;
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

function once(target, type) {
  return new Promise((resolve) => target.addEventListener(type, resolve, { once: true }));
}

// The next picture the viewer draws, and one more frame for it to reach the screen.
async function drawn(viewer) {
  viewer.needsUpdate();
  await once(viewer, 'render');
  await nextFrame();
  await nextFrame();
}

const viewer = new Viewer({
  container: 'viewer',
  // Only the panorama on screen: no buttons, no loader, no animation after a turn.
  navbar: false,
  loadingImg: null,
  loadingTxt: '',
  moveInertia: false,
  mousewheel: false,
  keyboard: false,
  // The vertical field of view, at zoom level 0.
  maxFov: fovDegrees,
  minFov: Math.min(30, fovDegrees),
  defaultZoomLvl: 0,
  ...(isVideo
    ? {
        adapter: EquirectangularVideoAdapter.withConfig({ autoplay: false, muted: true }),
        plugins: [VideoPlugin.withConfig({ progressbar: false, bigbutton: false })],
        panorama: { source: panorama },
      }
    : { panorama }),
});

// A paused video shows its first picture once it has been read and presented.
async function firstPicture(video) {
  const presented = new Promise((resolve) => video.requestVideoFrameCallback(resolve));
  if (video.readyState < video.HAVE_CURRENT_DATA || video.currentTime !== 0) {
    const seeked = once(video, 'seeked');
    video.currentTime = 0;
    await seeked;
  }
  await presented;
}

window.viewerReady = new Promise((resolve, reject) => {
  viewer.addEventListener('panorama-error', ({ error }) => reject(String(error?.message ?? error)), {
    once: true,
  });
  viewer.addEventListener(
    'ready',
    async () => {
      try {
        if (isVideo) await firstPicture(viewer.adapter.video);
        await drawn(viewer);
        resolve();
      } catch (error) {
        reject(String(error?.message ?? error));
      }
    },
    { once: true },
  );
});

window.showView = async (yawDegrees, pitchDegrees) => {
  viewer.rotate({ yaw: radians(yawDegrees), pitch: radians(pitchDegrees) });
  await drawn(viewer);
};

// What renders WebGL here (the driver checks that it is the software renderer).
window.webglRenderer = () => {
  const gl = viewer.renderer.renderer.getContext();
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
};
