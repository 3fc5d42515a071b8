/*
 * JavaScript sources that bring a web page to a still, loaded state for capture. One freezes the
 * page, one tests whether it has loaded, and one waits for the page to be drawn.
 */
#include "media/web/WebCaptureScripts.h"

namespace quorvane::WebCaptureScripts {

// The element id keeps a second run from adding another style sheet, while the remaining steps run
// again each time. finish() throws for an endless animation, which is then cancelled instead. Each
// video has its own try, so one failure does not stop the rest.
const QString style = QStringLiteral(R"JS(if (!document.getElementById('quorvane-web-capture-style')) {
  const style = document.createElement('style');
  style.id = 'quorvane-web-capture-style';
  style.textContent = `
    *, *::before, *::after {
      animation: none !important;
      transition: none !important;
      scroll-behavior: auto !important;
    }
    html, body { overflow-x: hidden !important; }
  `;
  document.head.appendChild(style);
}
if (document.getAnimations) {
  document.getAnimations().forEach(animation => {
    try { animation.finish(); } catch (_) {
      try { animation.cancel(); } catch (_) {}
    }
  });
}
document.documentElement.style.overflowX = 'hidden';
if (document.body) {
  document.body.style.overflowX = 'hidden';
}
document.querySelectorAll('video').forEach(video => {
  try {
    video.pause();
    video.currentTime = 0;
  } catch (_) {}
});
window.scrollTo(0, 0);
)JS");

// Evaluates to a plain boolean for the moment it runs, so it has to be asked again until true.
// `complete` is also true for a broken image; its width of 0 then keeps the result false, unless
// it has no source at all.
const QString readiness = QStringLiteral(R"JS((() => {
  const images = Array.from(document.images || []);
  const imagesReady = images.every(img => img.complete && (img.naturalWidth > 0 || img.currentSrc === ''));
  const fontsReady = document.fonts ? document.fonts.status === 'loaded' : true;
  return document.readyState === 'complete' && imagesReady && fontsReady;
})();
)JS");

// Frame callbacks run before painting, so the second one shows that the first frame has been
// through its turn. The value is a promise, which the caller has to await.
const QString animationFrame = QStringLiteral(R"JS(new Promise(resolve => {
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
});
)JS");

} // namespace quorvane::WebCaptureScripts
