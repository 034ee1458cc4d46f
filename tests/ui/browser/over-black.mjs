// Two pictures read from cleared canvases (RGBA data), compared as laid over black: a pixel's
// colour weighed by its alpha, since a pixel of alpha 1 may keep any colour. Page code: put it
// into the page with `page.addScriptTag({ content: OVER_BLACK })`, then call overBlack(a, b)
// there: the largest difference (rounded), how many pixels of b are lit (alpha above 0), and how
// many channels differ by more than rounding does (off).
export function overBlack(a, b) {
  let most = 0, lit = 0, off = 0;
  for (let i = 0; i < a.length; i++) {
    const q = i - (i % 4) + 3;
    const d = i % 4 === 3 ? Math.abs(a[i] - b[i]) : Math.abs(a[i] * a[q] - b[i] * b[q]) / 255;
    most = Math.max(most, d);
    if (d > 2) off++;
    if (i % 4 === 3 && b[i]) lit++;
  }
  return { most: Math.round(most), lit, off };
}
export const OVER_BLACK = 'window.overBlack = ' + overBlack.toString() + ';';
