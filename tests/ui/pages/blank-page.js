// An empty frame loop that asks for frames the way the weather does, for comparison.
window.__frames = 0;
(function loop() {
  window.__frames++;
  requestAnimationFrame(loop);
})();
