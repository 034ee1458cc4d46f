// Sound effects: the chime at the end of a run (__runChime), four rising triangle tones and then
// a sine, on one AudioContext made at first use. Without an audio device there is no chime and
// no error.
(function () {
  let ctx = null;
  function context() {
    if (ctx) return ctx;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (typeof AC !== 'function') return null;
    try { ctx = new AC(); } catch (e) { ctx = null; }
    return ctx;
  }
  function tone(ac, type, freq, at, dur, peak) {
    const osc = ac.createOscillator();
    const gain = ac.createGain();
    osc.type = type;
    osc.frequency.setValueAtTime(freq, at);
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.exponentialRampToValueAtTime(peak, at + 0.015);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + dur);
    osc.connect(gain);
    gain.connect(ac.destination);
    osc.start(at);
    osc.stop(at + dur + 0.02);
  }
  window.__runChime = function () {
    const ac = context();
    if (!ac) return;
    try {
      if (ac.state === 'suspended' && typeof ac.resume === 'function') ac.resume().catch(() => {});
      const t = ac.currentTime + 0.02;
      [523.25, 659.25, 783.99, 1046.5].forEach((f, i) => tone(ac, 'triangle', f, t + i * 0.09, 0.16, 0.18));
      tone(ac, 'sine', 1318.5, t + 4 * 0.09, 0.6, 0.22);
    } catch (e) { /* no chime */ }
  };
})();
