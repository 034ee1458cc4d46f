// What the replay picture and the skin reader need of this webview, checked in the program itself:
// off-screen canvases, added light ("lighter"), image bitmaps, the web fonts, raw-deflate streams,
// and a skin remembered in IndexedDB across a restart. The answer is kept in window.drawingCheck
// (a Promise of {name: true | "why not"}) and shown on the page.
(function () {
  'use strict';

  const pass = (fn) => Promise.resolve().then(fn).then((ok) => (ok === true ? true : String(ok)), (e) => String(e && e.message || e));

  function pixel(ctx) { return Array.from(ctx.getImageData(0, 0, 1, 1).data); }

  const checks = {
    offscreen: () => {
      const c = new OffscreenCanvas(4, 4);
      const g = c.getContext('2d');
      g.fillStyle = '#ff0000';
      g.fillRect(0, 0, 4, 4);
      return pixel(g).join() === '255,0,0,255' || 'read back ' + pixel(g).join();
    },
    lighter: () => {
      const g = new OffscreenCanvas(1, 1).getContext('2d');
      g.fillStyle = '#ff0000';
      g.fillRect(0, 0, 1, 1);
      g.globalCompositeOperation = 'lighter';
      if (g.globalCompositeOperation !== 'lighter') return 'the mode does not stick';
      g.fillStyle = '#00ff00';
      g.fillRect(0, 0, 1, 1);
      return pixel(g).join() === '255,255,0,255' || 'red and green added gave ' + pixel(g).join();
    },
    imageBitmap: async () => {
      const bmp = await createImageBitmap(new ImageData(new Uint8ClampedArray(3 * 2 * 4).fill(255), 3, 2));
      return (bmp.width === 3 && bmp.height === 2) || 'size ' + bmp.width + '×' + bmp.height;
    },
    fonts: async () => {
      const faces = await document.fonts.load('350 16px Unbounded');
      return faces.length > 0 || 'Unbounded at weight 350 did not load';
    },
    deflateRaw: async () => {
      const text = 'a skin is a zip of deflated pictures '.repeat(20);
      const packed = await new Response(new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer();
      const back = await new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'))).text();
      return back === text || 'the round trip changed the text';
    },
    // Phase 1 remembers the default skin as if the player had chosen it from a file; after a
    // restart phase 2 finds it again in IndexedDB (not loaded afresh from the program).
    skinRemembered: async () => {
      const phase = new URLSearchParams(location.search).get('phase');
      if (phase === 'remember') {
        const bytes = await OsuSkin.defaultBytes();
        if (!bytes) return 'the default skin is not in this build';
        const skin = await OsuSkin.load(new File([bytes], 'mine.osk'));
        return skin.count > 0 || 'no pictures';
      }
      if (phase === 'recall') {
        const skin = await OsuSkin.ready;
        return (!!skin && !skin.isDefault && skin.count > 0) || 'no remembered skin came back';
      }
      return true;
    },
  };

  window.drawingCheck = (async () => {
    const out = {};
    for (const name of Object.keys(checks)) out[name] = await pass(checks[name]);
    const pre = document.getElementById('out');
    if (pre) pre.textContent = Object.keys(out).map((k) => k + ': ' + (out[k] === true ? 'ok' : out[k])).join('\n');
    return out;
  })();
})();
