// A soft picture for pixel comparisons in a page: a lit centre fading out to nothing and a bar
// across it, so a picture placed a quarter of a pixel off moves its edges by a few levels only,
// and one placed a pixel off by many. Page code: put it into the page with
// `page.addScriptTag({ content: SOFT_PICTURE })`, then call softPicture(w, h, colour, bar) there.
export function softPicture(w, h, colour, bar = true) {
  const c = new OffscreenCanvas(w, h);
  const g = c.getContext('2d');
  const gr = g.createRadialGradient(w / 2, h / 2, 0, w / 2, h / 2, Math.min(w, h) / 2);
  gr.addColorStop(0, colour);
  gr.addColorStop(1, 'rgba(0,0,0,0)');
  g.fillStyle = gr;
  g.fillRect(0, 0, w, h);
  g.fillStyle = colour;
  if (bar) g.fillRect(w * 0.1, h * 0.45, w * 0.8, h * 0.1);
  return c;
}
export const SOFT_PICTURE = 'window.softPicture = ' + softPicture.toString() + ';';
