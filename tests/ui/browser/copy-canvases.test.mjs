// Copies no longer asked for hand their canvases on to new copies of the same canvas size, in
// Chromium: a copy made on such a canvas looks as its picture drawn (or painted) directly, with
// nothing of the earlier picture nor of the drawing state its making left showing through; the
// copy whose canvas was taken is gone, so asked for again it is made again and shows its own
// picture; a copy asked for within the last calls keeps its canvas; and canvases really pass on.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, scriptPage } from '../../fakes/chromium.mjs';
import { OVER_BLACK } from './over-black.mjs';

let browser, p, errors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await scriptPage(browser, ['storyboard.js']));
  await p.addScriptTag({ content: OVER_BLACK });
  await p.evaluate(() => {
    const Copies = Storyboard.copies;
    window.made = 0;
    const Plain = OffscreenCanvas;
    window.OffscreenCanvas = class extends Plain { constructor(w, h) { super(w, h); window.made++; } };
    // A full disc and a ring with an empty middle, of other colours: a ring copied onto a canvas
    // still holding the disc shows the disc through its middle.
    const picture = (ring) => {
      const c = new Plain(64, 64);
      const g = c.getContext('2d');
      if (ring) {
        g.strokeStyle = 'rgb(60,120,255)';
        g.lineWidth = 8;
        g.beginPath();
        g.arc(32, 32, 24, 0, Math.PI * 2);
        g.stroke();
      } else {
        g.fillStyle = 'rgb(255,90,40)';
        g.beginPath();
        g.arc(32, 32, 30, 0, Math.PI * 2);
        g.fill();
      }
      return c;
    };
    const pics = { disc: picture(false), ring: picture(true) };
    // Paintings of the same two (within the bounds given below, shadow and all), the disc's
    // leaving a shadow and a composite mode behind on the context it painted on, as a painting
    // that does not restore may.
    const paints = {
      disc: (g) => {
        g.shadowColor = 'rgb(255,255,0)';
        g.shadowBlur = 4;
        g.globalCompositeOperation = 'xor';
        g.fillStyle = 'rgb(255,90,40)';
        g.beginPath();
        g.arc(38.5, 38.5, 18, 0, Math.PI * 2);
        g.fill();
      },
      ring: (g) => {
        g.strokeStyle = 'rgb(60,120,255)';
        g.lineWidth = 8;
        g.beginPath();
        g.arc(38.5, 38.5, 22, 0, Math.PI * 2);
        g.stroke();
      },
    };
    // Drawn at a fraction of a pixel and scaled, and painted within bounds, both on a canvas of
    // 61 x 61: a copy of either kind may take the other's canvas.
    const target = new Plain(100, 100).getContext('2d');
    window.shown = ({ kind, pic, light, slot }, direct) => {
      target.save();
      target.clearRect(0, 0, 100, 100);
      if (light) target.globalCompositeOperation = 'lighter';
      let copied = false;
      if (kind === 'draw') {
        if (direct) target.drawImage(pics[pic], 10.25, 10.5, 60.4, 60.4);
        else copied = Copies.draw(target, pics[pic], 10.25, 10.5, 60.4, 60.4);
        if (!copied && !direct) target.drawImage(pics[pic], 10.25, 10.5, 60.4, 60.4);
      } else if (direct) paints[pic](target);
      else copied = Copies.painted(target, 'test ' + pic, 10, 10, 67, 67, paints[pic], slot ? { slot } : undefined);
      target.restore();
      return { copied, data: target.getImageData(0, 0, 100, 100).data };
    };
    // Asked for until it is copied (at most three times), then compared with drawing it directly.
    window.ask = (item) => {
      let copied = false;
      for (let i = 0; i < 3 && !copied; i++) ({ copied } = shown(item, false));
      const { data } = shown(item, false);
      return { copied, ...overBlack(shown(item, true).data, data) };
    };
    // n calls for a picture of another size, so that every other copy goes unasked for that long.
    const other = new Plain(8, 8);
    const scratch = new Plain(40, 40).getContext('2d');
    window.age = (n) => { for (let i = 0; i < n; i++) Copies.draw(scratch, other, 3, 3, 9.5, 9.5); };
  });
});
test.after(async () => { await browser.close(); });

test('a copy made on a canvas handed on looks as its own picture, and the copy it came from is made again', async () => {
  const disc = (kind, light) => ({ kind, pic: 'disc', light });
  const ring = (kind) => ({ kind, pic: 'ring' });
  const cases = [
    ['drawn copies', disc('draw'), ring('draw')],
    ['a drawn copy after one made with added light', disc('draw', true), ring('draw')],
    ['painted copies, the first painting leaving its state behind', disc('paint'), ring('paint')],
    ['a painted copy on a drawn copy\'s canvas', disc('draw'), ring('paint')],
    ['a drawn copy on a painted copy\'s canvas', disc('paint'), ring('draw')],
  ];
  for (const [name, first, second] of cases) {
    const out = await p.evaluate(([first, second]) => {
      Storyboard.copies.clear();
      const a = ask(first);
      age(Storyboard.copies.IDLE + 1);
      const before = made;
      const b = ask(second);
      const handed = made === before;
      // The first again: its copy is gone with its canvas, so it is made anew, on a new canvas
      // (the second's copy was just asked for and keeps its own).
      const again = ask(first);
      const newCanvas = made - before;
      const bAgain = ask(second);
      return { a, b, handed, again, newCanvas, bAgain };
    }, [first, second]);
    for (const k of ['a', 'b', 'again', 'bAgain']) {
      assert.ok(out[k].copied, `${name}: ${k} was copied`);
      assert.ok(out[k].lit > 500, `${name}: ${k} shows its picture`);
      assert.ok(out[k].most <= 3, `${name}: ${k} looks as drawn directly (${out[k].most} apart, ${out[k].off} off)`);
    }
    assert.ok(out.handed, `${name}: the second copy took the idle copy's canvas`);
    assert.equal(out.newCanvas, 1, `${name}: the first, made again, took a new canvas, the second kept its own`);
  }
  assert.deepEqual(errors, []);
});

test('a copy asked for within the last calls keeps its canvas', async () => {
  const out = await p.evaluate(() => {
    Storyboard.copies.clear();
    const disc = { kind: 'draw', pic: 'disc' }, ring = { kind: 'draw', pic: 'ring' };
    ask(disc);
    age(Storyboard.copies.IDLE - 20);
    const before = made;
    const b = ask(ring);
    const mid = made;
    const a = ask(disc);
    return { a, b, ringNew: mid - before, discNew: made - mid };
  });
  assert.equal(out.ringNew, 1, 'the ring got a canvas of its own');
  assert.equal(out.discNew, 0, 'the disc was still kept');
  assert.ok(out.a.copied && out.a.most <= 3 && out.a.lit > 500, 'the kept disc looks as drawn directly');
  assert.ok(out.b.copied && out.b.most <= 3 && out.b.lit > 500, 'the ring looks as drawn directly');
});

test('a slot\'s new picture, painted over its last one, shows nothing of it nor of the state its painting left', async () => {
  const out = await p.evaluate(() => {
    Storyboard.copies.clear();
    const disc = { kind: 'paint', pic: 'disc', slot: 'test slot' }, ring = { kind: 'paint', pic: 'ring', slot: 'test slot' };
    const a = ask(disc);
    const before = made;
    const b = ask(ring);
    const again = ask(disc);
    return { a, b, again, newCanvas: made - before };
  });
  assert.equal(out.newCanvas, 0, 'each picture was painted over the slot\'s last one');
  for (const k of ['a', 'b', 'again']) assert.ok(out[k].copied && out[k].lit > 500 && out[k].most <= 3, `${k} looks as painted directly (${out[k].most} apart)`);
});
