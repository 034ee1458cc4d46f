'use strict';
// Damaged and hostile input: every fixture cut and mutated under fixed seeds, plus bombs. The
// cases run in a worker; a case that does not finish within the watchdog's time is reported
// with its seed (a hang guard, not a speed check). READERS_SEEDS="1,2,3" runs other seeds.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const Storyboard = require('../../../ui/storyboard.js');

const SEEDS = (process.env.READERS_SEEDS || '1,2,3,4,5,6,7,8').split(',').map(Number);
const CASES_PER_SEED = Number(process.env.READERS_CASES || 250);
const HANG_MS = 30000;

test('damaged fixtures end in a value or one of the readers\' own texts, never a hang', async () => {
  const faults = [];
  await new Promise((resolve, reject) => {
    const worker = new Worker(path.join(__dirname, 'damaged-worker.js'), {
      workerData: { seeds: SEEDS, cases: CASES_PER_SEED },
      resourceLimits: { maxOldGenerationSizeMb: 2048 },
    });
    let current = 'start-up';
    let timer = null;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        worker.terminate();
        reject(new Error(`no answer within ${HANG_MS} ms: ${current}`));
      }, HANG_MS);
    };
    arm();
    worker.on('message', (m) => {
      if (m.start) { current = m.start; arm(); }
      if (m.fault) faults.push(m.fault);
      if (m.done) { clearTimeout(timer); worker.terminate(); resolve(); }
    });
    worker.on('error', (e) => { clearTimeout(timer); reject(new Error(`${current}: ${e.stack}`)); });
    worker.on('exit', (code) => { clearTimeout(timer); if (code !== 0 && code !== 1) reject(new Error(`worker exit ${code} at ${current}`)); });
  });
  assert.deepEqual(faults, []);
});

test('storyboard bombs stay bounded: doubling variables and many long loops', () => {
  const names = Array.from({ length: 40 }, (_, i) => '$v' + 'x'.repeat(40 - i));
  const vars = names.map((n, i) => `${n}=${i + 1 < names.length ? names[i + 1] + names[i + 1] : '1'}`);
  const sb = Storyboard.parse('', `[Variables]\n${vars.join('\n')}\n[Events]\nSprite,Pass,Centre,"a.png",0,0\n F,0,0,10,${names[0]}\n F,0,20,30,1\n`);
  assert.deepEqual(sb.layers[2][0].f.map((e) => e.s), [20], 'the line that doubles past its cap is passed over');

  const loops = Array.from({ length: 120 }, (_, i) => ` L,${i},100000\n  F,0,0,1,1`).join('\n');
  const big = Storyboard.parse('', `[Events]\nSprite,Pass,Centre,"a.png",0,0\n${loops}\n`);
  assert.equal(big.layers[2][0].f.length, 2000000, 'no storyboard holds more than 2,000,000 entries');
});

test('thousands of 512-picture animations stay within the same total', () => {
  const sprites = Array.from({ length: 4000 }, (_, i) => `Animation,Pass,Centre,"a${i}_.png",0,0,512,10\n F,0,0,1,1`).join('\n');
  const sb = Storyboard.parse('', `[Events]\n${sprites}\n`);
  assert.equal(sb.layers[2].length, 4000);
  assert.equal(Object.keys(sb.files).length, 2000000 - 4000);
});
