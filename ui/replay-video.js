// Video export (__replayVideo): a replay file or a recording kept on the service drawn frame by
// frame as the theater shows it, with its song and hitsounds, encoded on this PC, written into an
// MP4 as it is made and handed to the native side a piece at a time; and the export panel.
//
// __replayVideo.plan(preset, secs, opts) -> { w, h, fps, vbps, abps, mb, est, tight, slow, mode }
// __replayVideo.recSource(description) -> a source for a recording kept on the service
// __replayVideo.span(src, opts) -> { from, to } (ms on the source's clock, at least 1 s when it can)
// __replayVideo.pickCodec(plan, ask) -> { codec, mode, entry } or throws one of the two texts
// __replayVideo.uploader(id, send) -> { push(pieces), room(), done() }
// __replayVideo.stretch(channels, from, len, rate, tell) -> Promise<Float32Array[]> (same pitch)
// __replayVideo.lineOf(xs, ys, rate) -> { k, b }: song ms = k × video ms + b
// __replayVideo.addHits(buffer, lookup, hits, gain, tell) mixes hitsounds into a rendered buffer
(function (root) {
  'use strict';

  const PRESETS = [
    { id: 'discord', label: 'For Discord', sub: 'Under 10 MB: plays right in the chat', budget: 9.5 },
    { id: 'nitro', label: 'Discord Nitro', sub: 'Under 50 MB: a sharper picture', budget: 48 },
    { id: 'best', label: 'Best quality', sub: 'No size limit: to keep, or for YouTube', budget: 0 },
  ];
  const CAPS = { discord: 6000000, nitro: 12000000 };
  const DEFAULTS = { res: 'auto', fps: 'auto', intro: true, title: true, results: true };
  const RES = { 480: [854, 480], 720: [1280, 720], 1080: [1920, 1080], 1440: [2560, 1440], 2160: [3840, 2160] };
  const RATES = [30, 60, 120, 144, 240];
  const LADDER = [[3000000, 1920, 1080, 60], [1350000, 1280, 720, 60], [900000, 1280, 720, 30],
    [500000, 960, 540, 30], [280000, 854, 480, 30], [0, 640, 360, 30]];
  const SIZES = [[1920, 1080], [1280, 720], [960, 540], [854, 480], [640, 360]];
  const FULL_HD_60 = 1920 * 1080 * 60;
  let PIECE = 4 << 20;
  const QP = 22;
  const BLUR = 4;
  const TIMESCALE = 90000;
  const RATE = 48000;

  // H.264: [name in hex, macroblocks a frame, macroblocks a second]; VP9: [name, pixels, pixels a second].
  const AVC_LEVELS = [['28', 8192, 245760], ['2a', 8704, 522240], ['32', 22080, 589824], ['33', 36864, 983040],
    ['34', 36864, 2073600], ['3c', 139264, 4177920], ['3d', 139264, 8355840], ['3e', 139264, 16711680]];
  const VP9_LEVELS = [['40', 2228224, 83558400], ['41', 2228224, 160432128], ['50', 8912896, 311951360],
    ['51', 8912896, 588251136], ['52', 8912896, 1176502272], ['61', 35651584, 2353004544], ['62', 35651584, 4706009088]];
  const TOO_BIG = 'This PC cannot make a video this big: pick a lower resolution or frame rate.';
  const NO_ENCODER = 'This PC cannot make videos (no H.264 or VP9 encoder).';
  const NO_SOUND = 'This PC cannot make videos with sound (no AAC or Opus encoder).';
  const NO_FIT = 'This part is too long to fit in 10 MB at this quality: shorten it or pick another preset.';
  // The largest file "For Discord" hands over.
  const DISCORD_MAX = 10000000;
  // Where the encoder spends the asked rate on every frame: the rate that lands near the target,
  // as a share of target ÷ fps.
  const PER_FRAME = { avc1: 1.5, vp09: 1.0 };

  function presetOf(p) {
    if (p && typeof p === 'object') return p;
    return PRESETS.find((x) => x.id === p) || PRESETS[0];
  }

  // The part shown: a clip of the whole, never under a second when the whole is longer.
  function span(src, opts) {
    const o = opts || {};
    const whole = src.whole(o);
    const from = whole.from, to = whole.to, len = to - from;
    const clip = o.clip || [0, 1];
    let start = from + len * clip[0];
    const end = Math.min(to, Math.max(start + 1000, from + len * clip[1]));
    if (end - start < 1000) start = Math.max(from, end - 1000);
    return { from: start, to: end };
  }

  function plan(preset, secs, opts) {
    const p = presetOf(preset);
    const o = opts || {};
    const res = RES[o.res] || null;
    const rate = RATES.includes(Number(o.fps)) ? Number(o.fps) : 0;
    if (!p.budget) {
      const [w, h] = res || [1920, 1080];
      const fps = rate || 60;
      const vbps = Math.round(Math.min(60000000, 9000 * 1000 * Math.pow((w * h) / (1920 * 1080), 0.85) *
        (fps <= 30 ? 0.65 : Math.pow(fps / 60, 0.6))));
      return { w, h, fps, vbps, abps: 192000, mb: 0, est: (vbps + 192000) * secs / 8000000,
        tight: false, slow: w * h * fps > FULL_HD_60, mode: 'quantizer' };
    }
    const abps = secs > 240 ? 64000 : 96000;
    const vbps = Math.max(110000, (p.budget * 8000000 * 0.96) / Math.max(1, secs) - abps);
    const bpp = (w, h, r) => vbps / (w * h * r);
    let w, h, fps;
    if (res) {
      [w, h] = res;
      fps = rate || (bpp(w, h, 60) >= 0.028 ? 60 : 30);
    } else if (rate) {
      fps = rate;
      [w, h] = SIZES.find(([sw, sh]) => bpp(sw, sh, rate) >= 0.028) || [640, 360];
    } else {
      [, w, h, fps] = LADDER.find(([min]) => vbps >= min);
    }
    const capped = Math.min(vbps, CAPS[p.id] || Infinity);
    return {
      w, h, fps, vbps: capped, abps, mb: p.budget,
      est: Math.min(p.budget, (capped + abps) * secs / 8000000),
      tight: res || rate ? bpp(w, h, fps) < 0.022 : vbps < 200000,
      slow: w * h * fps > FULL_HD_60, mode: 'constant',
    };
  }

  function levelOf(table, size, perSecond) {
    return (table.find(([, s, r]) => size <= s && perSecond <= r) || table[table.length - 1])[0];
  }

  // The first encoder configuration the platform accepts: H.264 High, Main, Baseline, then VP9.
  async function pickCodec(pl, ask) {
    const mbs = Math.ceil(pl.w / 16) * Math.ceil(pl.h / 16);
    const avc = levelOf(AVC_LEVELS, mbs, mbs * pl.fps);
    const vp9 = levelOf(VP9_LEVELS, pl.w * pl.h, pl.w * pl.h * pl.fps);
    const tries = [];
    for (const profile of ['6400', '4d00', '4200']) {
      for (const mode of uniq([pl.mode, 'variable'])) tries.push({ codec: 'avc1.' + profile + avc, mode, entry: 'avc1' });
    }
    for (const mode of pl.mode === 'quantizer' ? ['variable'] : uniq([pl.mode, 'variable'])) {
      tries.push({ codec: 'vp09.00.' + vp9 + '.08', mode, entry: 'vp09' });
    }
    for (const t of tries) {
      const cfg = { codec: t.codec, width: pl.w, height: pl.h, framerate: pl.fps, bitrateMode: t.mode };
      if (t.mode !== 'quantizer') cfg.bitrate = Math.round(pl.vbps);
      if (t.entry === 'avc1') cfg.avc = { format: 'avc' };
      let ok = false;
      try { const r = await ask(cfg); ok = !!(r && r.supported); } catch { ok = false; }
      if (ok) return t;
    }
    throw new Error(pl.w * pl.h * pl.fps > FULL_HD_60 ? TOO_BIG : NO_ENCODER);
  }
  function uniq(a) { return a.filter((x, i) => a.indexOf(x) === i); }

  // pl.perFrame: the platform's encoder takes every frame for a whole second (see frameRateSeen),
  // so the asked rate is cut to what lands near the plan.
  function encoderFor(pl, pick) {
    const cfg = { codec: pick.codec, width: pl.w, height: pl.h, framerate: pl.fps, latencyMode: 'quality', bitrateMode: pick.mode };
    if (pick.mode !== 'quantizer') {
      cfg.bitrate = Math.round(pl.perFrame ? pl.vbps * (PER_FRAME[pick.entry] || 1) / pl.fps : pl.vbps);
    }
    if (pick.entry === 'avc1') cfg.avc = { format: 'avc' };
    return cfg;
  }

  // Frame f's timing in µs, and whether it starts a group (a key frame every 3 s).
  function frameAt(f, fps) {
    return { timestamp: Math.round(f * 1000000 / fps), duration: Math.round(1000000 / fps), key: f % (3 * fps) === 0 };
  }
  // An encoded chunk as an MP4 sample in 90 kHz ticks.
  function sampleOf(chunk, data, fps) {
    return { data, pts: Math.round(chunk.timestamp * 0.09), dur: Math.round((chunk.duration || 1000000 / fps) * 0.09), key: chunk.type === 'key' };
  }

  // Which frames the size measurement encodes: all of a short part, else 24 stretches of 8.
  function measureStarts(n) {
    if (n <= 192) return [0];
    const a = [];
    for (let i = 0; i < 24; i++) a.push(Math.min(n - 8, Math.floor(n * (i + 0.5) / 24)));
    return a;
  }
  function measureEstimate(n, fps, secs, abps, keys, others) {
    const keyAvg = keys.count ? keys.bytes / keys.count : 0;
    const otherAvg = others.count ? others.bytes / others.count : keyAvg;
    const keyFrames = Math.ceil(n / (fps * 3));
    return (keyAvg * keyFrames + otherAvg * Math.max(0, n - keyFrames) + abps * secs / 8 + 8 * n) / 1000000;
  }

  // A fresh video id: letters and digits only.
  function newId() { return Math.random().toString(36).slice(2) + Date.now().toString(36); }
  // The bitrate of the next attempt when a budgeted video came out too big.
  function retryRate(vbps, budget, size) { return vbps * (budget * 1000000 / size) * 0.88; }

  function nextTask() {
    return new Promise((resolve) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => { ch.port1.close(); resolve(); };
      ch.port2.postMessage(0);
    });
  }
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  // Sends the writer's pieces in order, one request at a time, each body at most PIECE bytes
  // (a bigger piece travels alone). Bodies are joined into one array: the native scheme takes
  // byte arrays, not Blobs.
  function uploader(id, send, wait) {
    const pause = wait || sleep;
    const queue = [];
    let queued = 0, sent = 0, failure = null, pump = null;
    async function run() {
      try {
        while (queue.length && !failure) {
          let n = 0, len = 0;
          while (n < queue.length && (n === 0 || len + queue[n].length <= PIECE)) len += queue[n++].length;
          const parts = queue.splice(0, n);
          let body;
          if (parts.length === 1 && parts[0].byteOffset === 0 && parts[0].byteLength === parts[0].buffer.byteLength) body = parts[0];
          else {
            body = new Uint8Array(len);
            let at = 0;
            for (const p of parts) { body.set(p, at); at += p.length; }
          }
          try {
            await send(body, { headers: { 'x-id': id, 'x-at': String(sent) } });
          } catch (e) {
            failure = e instanceof Error ? e : new Error(String(e));
            break;
          }
          sent += len;
          queued -= len;
        }
      } finally { pump = null; }
    }
    return {
      push(pieces) {
        for (const p of pieces) { queue.push(p); queued += p.length; }
        if (!pump && !failure && queue.length) pump = run();
      },
      async room() {
        while (queued > 8 * PIECE && pump) await pause(4);
        if (failure) throw failure;
      },
      async done() {
        while (pump) await pump;
        if (failure) throw failure;
        return sent;
      },
      // Stops sending: forgets what is still queued and waits for the request under way.
      async halt() {
        queue.length = 0;
        queued = 0;
        while (pump) await pump;
      },
      get sent() { return sent; },
      get queued() { return queued; },
    };
  }

  // Same-pitch time stretch (WSOLA): windowed pieces of N samples laid H apart, each moved within
  // ±480 samples to where it best continues the previous one. The search runs on a quarter-rate
  // mono copy to stay cheap on long songs.
  const N = 1920, H = 960, SEEK = 480, Q = 240;
  let HANN = null;
  async function stretch(channels, from, len, rate, tell) {
    const outLen = Math.max(0, Math.floor(len / rate));
    const inLen = channels.length ? channels[0].length : 0;
    const inEnd = Math.min(inLen, from + len + N);
    const m = Math.max(0, Math.ceil((inEnd - from) / 4));
    const mono = new Float32Array(m);
    for (let j = 0; j < m; j++) {
      let s = 0;
      for (const ch of channels) s += ch[from + 4 * j];
      mono[j] = s;
    }
    if (!HANN) {
      HANN = new Float32Array(N);
      for (let i = 0; i < N; i++) HANN[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / N);
    }
    const out = channels.map(() => new Float32Array(outLen + N));
    let prev = -1, pieces = 0;
    for (let o = 0; o < outLen; o += H) {
      const want = Math.round(from + o * rate);
      let pos = want;
      if (prev >= 0) {
        const cq = Math.floor((prev + H - from) / 4);
        if (cq >= 0 && cq + Q <= m) {
          let best = -Infinity;
          for (let d = -SEEK; d <= SEEK; d += 4) {
            const cand = want + d;
            const kq = Math.floor((cand - from) / 4);
            if (kq < 0 || kq + Q > m) continue;
            let score = 0;
            for (let k = 0; k < Q; k++) score += mono[cq + k] * mono[kq + k];
            if (score > best) { best = score; pos = cand; }
          }
        }
      }
      const stop = Math.min(N, inEnd - pos);
      for (let c = 0; c < channels.length; c++) {
        const src = channels[c], dst = out[c];
        for (let i = 0; i < stop; i++) dst[o + i] += src[pos + i] * HANN[i];
      }
      prev = pos;
      if (++pieces % 400 === 0) {
        if (tell) tell(o / outLen);
        await nextTask();
      }
    }
    return out.map((ch) => ch.subarray(0, outLen));
  }

  // The song's time against the video's: a fitted line, trusted only when it agrees with the rate.
  function lineOf(xs, ys, rate) {
    const n = Math.min(xs.length, ys.length);
    let mx = 0, my = 0;
    for (let i = 0; i < n; i++) { mx += xs[i]; my += ys[i]; }
    mx = n ? mx / n : 0; my = n ? my / n : 0;
    let sxx = 0, sxy = 0;
    for (let i = 0; i < n; i++) { sxx += (xs[i] - mx) * (xs[i] - mx); sxy += (xs[i] - mx) * (ys[i] - my); }
    let k = rate;
    if (n >= 30 && sxx > 0) {
      const fit = sxy / sxx;
      if (Math.abs(fit - rate) <= 0.05 * rate) k = fit;
    }
    return { k, b: my - k * mx };
  }

  // The sample names a hitsound plays.
  function namesOf(snd) {
    if (snd.name) return [snd.name];
    const names = [snd.set + '-hitnormal'];
    if (snd.hs & 2) names.push(snd.add + '-hitwhistle');
    if (snd.hs & 4) names.push(snd.add + '-hitfinish');
    if (snd.hs & 8) names.push(snd.add + '-hitclap');
    return names;
  }

  // The 13 hitsound samples: the skin's own as the shared hitsound player decodes them (asked
  // for, then 400 ms to decode), else made from scratch; each looked up once.
  const SAMPLE_NAMES = ['normal', 'soft', 'drum'].flatMap((s) => ['hitnormal', 'hitwhistle', 'hitfinish', 'hitclap'].map((k) => s + '-' + k)).concat(['combobreak']);
  async function hitBufs(ctx) {
    const SA = root.SpectateAudio;
    const shared = SA && SA.shared && typeof SA.shared.buffer === 'function' ? SA.shared : null;
    if (shared) {
      for (const n of SAMPLE_NAMES) { try { shared.buffer(n); } catch { /* made from scratch below */ } }
      await new Promise((r) => setTimeout(r, env.hitWait == null ? 400 : env.hitWait));
    }
    const memo = new Map();
    return (name) => {
      if (memo.has(name)) return memo.get(name);
      let b = null;
      if (shared) { try { b = shared.buffer(name) || null; } catch { b = null; } }
      if (!b && SA && typeof SA.synth === 'function') { try { b = SA.synth(ctx, name) || null; } catch { b = null; } }
      memo.set(name, b);
      return b;
    };
  }

  // A replay file's hitsounds, from the judged sounds of its play and its combo breaks, at
  // (song ms − start) ÷ rate ÷ 1000 s into the video.
  function osrHits(p, start, secs) {
    const j = p.judged, map = p.map;
    if (!j || !map || !Array.isArray(map.objects) || !root.SpectateAudio) return [];
    const rate = p.rate || 1;
    const byI = new Map();
    map.objects.forEach((ob, n) => byI.set(ob.i != null ? ob.i : n, ob));
    const at = (t) => (t - start) / rate / 1000;
    const out = [];
    for (const s of j.sounds || []) {
      const ob = byI.get(s.i);
      if (!ob) continue;
      const snd = s.edge < 0 ? ob.snd : (ob.edges && ob.edges[s.edge]) || ob.snd;
      const when = at(s.t);
      if (snd && when >= 0 && when < secs) out.push({ when, snd });
    }
    let combo = 0;
    const points = (j.combo || []).map((c) => { combo = c.add ? combo + 1 : 0; return { t: c.t, combo }; });
    for (const t of comboBreaks(points)) {
      const when = at(t);
      if (when >= 0 && when < secs) out.push({ when, snd: { name: 'combobreak', vol: 100 } });
    }
    return out.sort((a, b) => a.when - b.when);
  }

  // Combo breaks worth a "combobreak": the combo had risen 20 times or more since the last break.
  function comboBreaks(points) {
    const out = [];
    let last = 0, count = 0;
    for (const p of points) {
      if (p.combo > last) count++;
      else if (p.combo < last) {
        if (count >= 20) out.push(p.t);
        count = 0;
      }
      last = p.combo;
    }
    return out;
  }

  // Hitsounds mixed by hand into the rendered buffer: thousands of audio nodes in an offline
  // context take minutes, plain arithmetic a fraction of a second. The buffer may hold only the
  // frames from `at` of a sound `total` frames long (one chunk of it): each hit adds the same
  // values there as into the whole.
  async function addHits(buffer, lookup, list, gain, tell, at = 0, total = at + buffer.length) {
    const rate = buffer.sampleRate || RATE;
    const len = buffer.length;
    const outs = [];
    for (let c = 0; c < Math.min(2, buffer.numberOfChannels); c++) outs.push(buffer.getChannelData(c));
    for (let n = 0; n < list.length; n++) {
      const hit = list[n];
      if (n && n % 500 === 0) {
        if (tell) tell(n / list.length);
        await nextTask();
      }
      if (!(hit.when >= 0) || hit.when * rate >= total) continue;
      const vol = hit.snd.vol ? hit.snd.vol : 100;
      const loud = Math.min(gain, Math.max(0.05 * gain, gain * vol / 100));
      const start = Math.round(hit.when * rate) - at;
      if (start >= len) continue;
      for (const name of namesOf(hit.snd)) {
        const smp = lookup(name);
        if (!smp || !smp.length) continue;
        const step = smp.sampleRate / rate;
        const srcs = [smp.getChannelData(0), smp.numberOfChannels > 1 ? smp.getChannelData(1) : smp.getChannelData(0)];
        const sLen = smp.length;
        for (let j = Math.max(0, -start); start + j < len; j++) {
          const p = j * step;
          const i = Math.floor(p);
          if (i >= sLen) break;
          const f = p - i, i2 = i + 1 < sLen ? i + 1 : i;
          for (let c = 0; c < outs.length; c++) {
            const s = srcs[c];
            outs[c][start + j] += (s[i] + (s[i2] - s[i]) * f) * loud;
          }
        }
      }
    }
    if (tell) tell(1);
  }

  // The frame rate an H.264 SPS declares (its VUI timing), or 0 when it declares none.
  function spsRate(sps) {
    const b = [];
    for (let i = 0; i < sps.length; i++) {
      if (i >= 2 && sps[i] === 3 && sps[i - 1] === 0 && sps[i - 2] === 0 && b.length >= 2 && b[b.length - 1] === 0 && b[b.length - 2] === 0) continue;
      b.push(sps[i]);
    }
    let pos = 8;  // past the NAL header byte
    const bit = () => { if (pos >= b.length * 8) throw new RangeError('short SPS'); const v = (b[pos >> 3] >> (7 - (pos & 7))) & 1; pos++; return v; };
    const u = (n) => { let v = 0; for (let i = 0; i < n; i++) v = v * 2 + bit(); return v; };
    const ue = () => { let z = 0; while (!bit()) if (++z > 31) throw new RangeError('bad SPS'); return Math.pow(2, z) - 1 + u(z); };
    const se = () => { const k = ue(); return k & 1 ? (k + 1) / 2 : -k / 2; };
    try {
      const profile = u(8);
      u(16); ue();
      if ([100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135].includes(profile)) {
        const chroma = ue();
        if (chroma === 3) bit();
        ue(); ue(); bit();
        if (bit()) {
          for (let i = 0; i < (chroma !== 3 ? 8 : 12); i++) {
            if (!bit()) continue;
            let last = 8, next = 8;
            for (let j = 0; j < (i < 6 ? 16 : 64); j++) {
              if (next !== 0) next = (last + se() + 256) % 256;
              last = next === 0 ? last : next;
            }
          }
        }
      }
      ue();
      const poc = ue();
      if (poc === 0) ue();
      else if (poc === 1) { bit(); se(); se(); const k = ue(); for (let i = 0; i < k; i++) se(); }
      ue(); bit(); ue(); ue();
      if (!bit()) bit();
      bit();
      if (bit()) { ue(); ue(); ue(); ue(); }
      if (!bit()) return 0;
      if (bit() && u(8) === 255) u(32);
      if (bit()) bit();
      if (bit()) { u(4); if (bit()) u(24); }
      if (bit()) { ue(); ue(); }
      if (!bit()) return 0;
      const tick = u(32), scale = u(32);
      return tick ? scale / (2 * tick) : 0;
    } catch { return 0; }
  }
  // The first SPS of an avcC decoder configuration record.
  function avccSps(d) {
    if (!d || d.length < 8 || !(d[5] & 31)) return null;
    const len = (d[6] << 8) | d[7];
    return d.length >= 8 + len ? d.subarray(8, 8 + len) : null;
  }
  // Whether the platform's video encoder sees the frame rate: one 128×72 H.264 frame asked at
  // 30 fps, its SPS read back. Some WebKit builds hand every canvas frame to the encoder as a
  // one-second frame: the SPS then says 1 fps and the asked rate is spent on every frame. VP9
  // goes through the same glue, so it takes the same answer. Asked once per process; when the
  // probe cannot tell, the encoder is trusted.
  let rateSeen = null;
  function frameRateSeen() {
    if (!rateSeen) rateSeen = Promise.resolve().then(() => env.probeRate()).catch(() => true);
    return rateSeen;
  }
  async function probeRate() {
    const fps = 30;
    await primeAudio();
    let desc = null, err = null;
    const enc = new env.VideoEncoder({
      output(chunk, meta) {
        const d = meta && meta.decoderConfig && meta.decoderConfig.description;
        if (d && !desc) desc = copyOf(d);
      },
      error(e) { err = e || new Error('The video encoder failed.'); },
    });
    try {
      enc.configure({ codec: 'avc1.42001e', width: 128, height: 72, framerate: fps, bitrate: 300000, avc: { format: 'avc' } });
      const c = canvas(128, 72);
      const g = c.getContext && c.getContext('2d');
      if (g) { g.fillStyle = '#ff66aa'; g.fillRect(0, 0, 128, 72); }
      const frame = new env.VideoFrame(c, { timestamp: 0, duration: Math.round(1000000 / fps) });
      try { enc.encode(frame, { keyFrame: true }); } finally { frame.close(); }
      await enc.flush();
    } finally {
      try { enc.close(); } catch { /* closed by its error */ }
    }
    if (err) return true;
    const declared = spsRate(avccSps(desc));
    return !(declared > 0 && declared < fps / 2);
  }

  function abortable(promise, signal) {
    if (!signal) return promise;
    if (signal.aborted) return Promise.reject(cancelled());
    return new Promise((resolve, reject) => {
      const stop = () => reject(cancelled());
      signal.addEventListener('abort', stop, { once: true });
      Promise.resolve(promise).then((v) => { signal.removeEventListener('abort', stop); resolve(v); },
        (e) => { signal.removeEventListener('abort', stop); reject(e); });
    });
  }

  // The sound codec this PC can encode: AAC-LC, else Opus; asked before any mixing.
  async function soundCodec(bitrate) {
    const A = env.AudioEncoder;
    if (typeof A !== 'function' || typeof A.isConfigSupported !== 'function') throw new Error(NO_SOUND);
    for (const codec of ['mp4a.40.2', 'opus']) {
      try {
        const r = await A.isConfigSupported({ codec, sampleRate: RATE, numberOfChannels: 2, bitrate });
        if (r && r.supported) return codec;
      } catch { /* not this one */ }
    }
    throw new Error(NO_SOUND);
  }

  // What the run uses of the platform; replaceable where there is none (tests, other hosts).
  const env = {
    VideoEncoder: root.VideoEncoder, VideoFrame: root.VideoFrame,
    AudioData: root.AudioData,
    ask: async (cfg) => { await primeAudio(); return root.VideoEncoder.isConfigSupported(cfg); },
    invoke: (cmd, body, o) => root.__APP__.core.invoke(cmd, body, o),
    mix: null, painter: null, encodeSound: null, hitBufs, probeRate,
    measureDelay: (bitrate) => measureDelay(bitrate),
    // The platform's file decoder, at the export's rate (no resampling).
    decodeAudio: (bytes) => {
      const OAC = env.OfflineAudioContext || root.OfflineAudioContext;
      if (typeof OAC !== 'function') return Promise.reject(new Error('no offline audio context'));
      return new OAC(2, 1, RATE).decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    },
    log: (line) => { Promise.resolve().then(() => env.invoke('debug_log', { line })).catch(() => {}); },
  };
  // The sound encoder is looked up when asked for, so a page without one (or with it taken away)
  // is told so.
  let soundEncoder;
  Object.defineProperty(env, 'AudioEncoder', {
    get: () => (soundEncoder !== undefined ? soundEncoder : root.AudioEncoder),
    set: (v) => { soundEncoder = v; },
    enumerable: true,
  });
  function cancelled() {
    const e = new Error('Cancelled');
    e.name = 'AbortError';
    return e;
  }

  // Draws, encodes and uploads every frame of the part; returns the file's head and media size.
  // The picture's frames, and the sound's samples that last as long (to the nearest sample at
  // 144 fps, exactly at the other rates).
  function frameCount(part, fps) { return Math.max(1, Math.ceil((part.to - part.from) / 1000 * fps)); }
  function soundFrames(n, fps) { return Math.max(1, Math.round(n * RATE / fps)); }

  async function picture(pl, pick, part, paint, audio, id, progress, signal) {
    const fps = pl.fps;
    const n = frameCount(part, fps);
    const video = { codec: pick.entry, width: pl.w, height: pl.h, timescale: TIMESCALE, description: null };
    const w = muxer().writer(video, audio);
    const up = uploader(id, (body, o) => env.invoke('video_part', body, o));
    let err = null, bytes = 0;
    const enc = new env.VideoEncoder({
      output(chunk, meta) {
        const d = meta && meta.decoderConfig && meta.decoderConfig.description;
        if (d && !video.description) video.description = copyOf(d);
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        bytes += data.length;
        up.push(w.add(sampleOf(chunk, data, fps)));
      },
      error(e) { err = e || new Error('The video encoder failed.'); },
    });
    const quant = pick.mode === 'quantizer' && pick.entry === 'avc1';
    const cfg = encoderFor(pl, pick);
    const budget = pl.perFrame && pick.mode !== 'quantizer' ? budgetLoop(pl, n, cfg.bitrate) : null;
    try {
      enc.configure(cfg);
      for (let f = 0; f < n; f++) {
        if (signal && signal.aborted) throw cancelled();
        const rate = budget && budget(f, bytes);
        if (rate) enc.configure({ ...cfg, bitrate: rate });
        if (err) throw err;
        if (paint.prep) await paint.prep(f);
        await paint.draw(f);
        const t = frameAt(f, fps);
        const frame = new env.VideoFrame(paint.canvas, { timestamp: t.timestamp, duration: t.duration });
        try {
          enc.encode(frame, quant ? { keyFrame: t.key, avc: { quantizer: QP } } : { keyFrame: t.key });
        } finally { frame.close(); }
        while (enc.encodeQueueSize > 4 && !err) await dequeued(enc);
        await up.room();
        if (f % 8 === 0) {
          progress(f / n);
          await nextTask();
        }
      }
      await enc.flush();
      if (err) throw err;
    } catch (e) {
      // What is already on its way lands before the caller drops the video.
      await up.halt();
      throw e;
    } finally {
      try { enc.close(); } catch { /* already closed after an error */ }
    }
    up.push(w.end());
    await up.done();
    return { head: w.head(), media: w.media };
  }
  // Every 2 s of video: the bytes written so far against the plan, and the rate to ask so that the
  // rest lands on budget, from how the last stretch answered the rate asked. Null between checks.
  const AIM = 0.98;
  function budgetLoop(pl, n, first) {
    // Aimed a little under the plan: the loop lands a few tenths of a per cent over what it aims at,
    // and the file is promised at most its plan.
    const fps = pl.fps, every = 2 * fps, plan = AIM * pl.vbps / 8 * n / fps;
    let asked = first, markF = 0, markB = 0;
    return (f, bytes) => {
      if (f === 0 || f % every !== 0 || n - f < fps / 2) return null;
      const got = (bytes - markB) * 8 / ((f - markF) / fps);
      markF = f; markB = bytes;
      if (!(got > 0)) return null;
      const want = Math.max(0, plan - bytes) * 8 / ((n - f) / fps);
      const next = Math.round(Math.min(asked * 4, Math.max(asked / 4, want * asked / got, 2000)));
      if (next === asked) return null;
      asked = next;
      return next;
    };
  }
  // Until the encoder takes a frame, or 40 ms.
  function dequeued(enc) {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        if (enc.removeEventListener) enc.removeEventListener('dequeue', done);
        resolve();
      };
      const timer = setTimeout(done, 40);
      if (enc.addEventListener) enc.addEventListener('dequeue', done);
    });
  }
  function copyOf(d) {
    if (ArrayBuffer.isView(d)) return new Uint8Array(d.buffer.slice(d.byteOffset, d.byteOffset + d.byteLength));
    return new Uint8Array(d.slice(0));
  }
  function muxer() { return root.Mp4Mux || (typeof require === 'function' ? require('./mp4mux.js') : null); }

  // WebKitGTK's web process aborts when the video encoders are the page's first use of its media
  // framework: an audio context (suspended is enough) must exist before the first question, and
  // have settled (its suspend answered): asked in the same task, the encoder can still overtake
  // the framework's start. The theater's own context serves when it has one.
  let primed = null;
  function primeAudio() {
    if (!primed) {
      primed = (async () => {
        const SA = root.SpectateAudio;
        if (SA && SA.shared && SA.shared.ctx) return SA.shared.ctx;
        const AC = root.AudioContext || root.webkitAudioContext;
        if (typeof AC !== 'function') return null;
        try {
          const ac = new AC();
          if (ac.suspend) await ac.suspend();
          return ac;
        } catch { return null; }
      })();
    }
    return primed;
  }

  // Best quality's size on this PC: every frame of a short part, else 24 stretches of 8 frames.
  async function measure(src, pl, part, opts, signal) {
    const pick = await pickCodec(pl, env.ask);
    // An encoder that spends the asked rate on every frame is held on the plan by the budget loop.
    if (pick.mode !== 'quantizer' && !(await frameRateSeen())) return pl.est;
    const fps = pl.fps, secs = (part.to - part.from) / 1000;
    const n = Math.max(1, Math.ceil(secs * fps));
    const paint = await env.painter(src, part, pl, opts || {});
    const keys = { bytes: 0, count: 0 }, others = { bytes: 0, count: 0 };
    let err = null;
    const enc = new env.VideoEncoder({
      output(chunk) { const c = chunk.type === 'key' ? keys : others; c.bytes += chunk.byteLength; c.count++; },
      error(e) { err = e || new Error('The video encoder failed.'); },
    });
    const quant = pick.mode === 'quantizer' && pick.entry === 'avc1';
    try {
      enc.configure(encoderFor(pl, pick));
      const runs = n <= 192 ? [[0, n]] : measureStarts(n).map((s) => [s, 8]);
      let done = 0;
      for (const [start, count] of runs) {
        for (let f = start; f < start + count; f++) {
          if (signal && signal.aborted) throw cancelled();
          if (err) throw err;
          if (paint.prep) await paint.prep(f);
          await paint.draw(f);
          const t = frameAt(f, fps);
          const key = n <= 192 ? t.key : f === start;
          const frame = new env.VideoFrame(paint.canvas, { timestamp: t.timestamp, duration: t.duration });
          try { enc.encode(frame, quant ? { keyFrame: key, avc: { quantizer: QP } } : { keyFrame: key }); } finally { frame.close(); }
          while (enc.encodeQueueSize > 4 && !err) await dequeued(enc);
          if (++done % 8 === 0) await nextTask();
        }
      }
      await enc.flush();
      if (err) throw err;
    } finally {
      try { enc.close(); } catch { /* closed by its error */ }
    }
    return measureEstimate(n, fps, secs, pl.abps, keys, others);
  }

  // The whole run: sound once, then up to three attempts at the picture for a budgeted preset.
  async function make(src, preset, opts, progress, signal) {
    if (!env.mix || !env.painter || typeof src.fork !== 'function') throw new Error('Video export is not in this build yet.');
    const tell = progress || (() => {});
    const part = span(src, opts);
    tell(0, 'sound');
    const secs = (part.to - part.from) / 1000;
    const p = presetOf(preset);
    let pl = plan(p, secs, opts);
    // Everything that can refuse is asked before the long work.
    // Below its lowest rate a part still overruns 10 MB: said now, not after three tries.
    if (p.id === 'discord' && (pl.vbps + pl.abps) * secs / 8 > DISCORD_MAX) throw new Error(NO_FIT);
    const pick = await pickCodec(pl, env.ask);
    const codec = await soundCodec(pl.abps);
    pl = { ...pl, perFrame: !(await frameRateSeen()) };
    await abortable(src.ready(part.from, part.to), signal);
    // A long sound is mixed while it is encoded: the progress shown is the further of the two.
    let heard = 0;
    const sound = (x) => { if (x > heard) tell(heard = x, 'sound'); };
    // The sound lasts as long as the picture's whole frames, a little past the part's end.
    const heardSecs = soundFrames(frameCount(part, pl.fps), pl.fps) / RATE;
    const buffer = await abortable(env.mix(src, part.from, heardSecs, (x) => sound(0.03 + 0.82 * x), signal), signal);
    const audio = await abortable(env.encodeSound(buffer, pl.abps, (x) => sound(0.85 + 0.15 * x), signal, codec), signal);
    const drop = (id) => Promise.resolve().then(() => env.invoke('video_drop', { id })).catch(() => {});
    for (let attempt = 1; ; attempt++) {
      const id = newId();
      let made;
      try {
        const paint = await env.painter(src, part, pl, opts || {});
        made = await picture(pl, pick, part, paint, audio, id, (x) => tell(x, 'picture'), signal);
      } catch (e) {
        await drop(id);
        throw e;
      }
      const size = made.head.length + made.media;
      if (p.budget && size > p.budget * 1000000 && attempt < 3) {
        await drop(id);
        pl = { ...pl, vbps: retryRate(pl.vbps, p.budget, size) };
        continue;
      }
      if (p.id === 'discord' && size > DISCORD_MAX) {
        await drop(id);
        throw new Error(NO_FIT);
      }
      tell(1, 'save');
      try {
        const path = await env.invoke('video_finish', made.head, { headers: { 'x-id': id, 'x-name': encodeURIComponent(src.name) } });
        return { path, size, name: src.name, w: pl.w, h: pl.h, fps: pl.fps, secs };
      } catch (e) {
        await drop(id);
        throw e;
      }
    }
  }

  function canvas(w, h) {
    if (env.canvas) return env.canvas(w, h);
    if (typeof root.OffscreenCanvas === 'function') return new root.OffscreenCanvas(w, h);
    const c = root.document.createElement('canvas');
    c.width = w; c.height = h;
    return c;
  }

  // The canvases a frame is made on: each frame is read back (as a VideoFrame), so they are asked
  // for as canvases read often, before anything else takes their context. Where WebKit composites
  // its pages a canvas is otherwise drawn with GL, and on a software GL every call costs ten to
  // forty times what it costs on a canvas in memory (measured with tests/bench/export_bench.mjs
  // and WEBKIT_DISABLE_COMPOSITING_MODE=0); without compositing both are the same canvas.
  function frameCanvas(w, h) {
    const c = canvas(w, h);
    if (typeof c.getContext === 'function') c.getContext('2d', { willReadFrequently: true });
    return c;
  }

  // Map covers, fetched once per set and held decoded; a failure is held as none.
  const covers = new Map();
  function cover(sid) {
    if (covers.has(sid)) return covers.get(sid);
    if (covers.size >= 7) covers.delete(covers.keys().next().value);
    const base = (root.CONFIG && root.CONFIG.BACKEND_URL) || '';
    const fetchIt = env.fetch || root.fetch;
    const got = Promise.resolve()
      .then(() => fetchIt(base + '/api/map-cover/' + sid))
      .then((r) => (r && r.ok ? r.blob() : null))
      .then((b) => (b ? (env.bitmap || root.createImageBitmap)(b) : null))
      .catch(() => null);
    covers.set(sid, got);
    return got;
  }

  // The background a set's moments stand on: its cover over black, dimmed; black when off.
  async function backdrop(sid, w, h, on, dim) {
    const c = frameCanvas(w, h);
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, w, h);
    const d = Math.max(0, Math.min(100, Number(dim) || 0));
    if (!on || !sid || d >= 100) return c;
    const img = await cover(sid);
    if (!img) return c;
    const s = Math.max(w / img.width, h / img.height);
    const iw = img.width * s, ih = img.height * s;
    g.drawImage(img, (w - iw) / 2, (h - ih) / 2, iw, ih);
    g.fillStyle = 'rgba(0, 0, 0, ' + d / 100 + ')';
    g.fillRect(0, 0, w, h);
    return c;
  }

  // The title card over the first 2.1 s, fading out after 1.5 s.
  function overlay(g, ms, card, w, h) {
    if (!card || ms >= 2100) return;
    const k = h / 720;
    g.save();
    g.globalAlpha = ms <= 1500 ? 1 : (2100 - ms) / 600;
    g.font = '600 ' + Math.round(17 * k) + 'px sans-serif';
    const whatW = g.measureText(card.what || '').width;
    const bw = Math.min(Math.max(whatW, 300 * k) + 64 * k, 0.86 * w), bh = 150 * k;
    const x = (w - bw) / 2, y = (h - bh) / 2, cx = w / 2;
    g.fillStyle = 'rgba(13, 10, 15, .82)';
    g.beginPath();
    g.roundRect(x, y, bw, bh, 18 * k);
    g.fill();
    g.textAlign = 'center';
    const text = (s, colour, weight, size, at, squeeze) => {
      g.fillStyle = colour;
      g.font = weight + ' ' + Math.round(size * k) + 'px sans-serif';
      if (squeeze) g.fillText(s || '', cx, y + at * k, bw - 32 * k);
      else g.fillText(s || '', cx, y + at * k);
    };
    text(card.name, '#ff66aa', 800, 30, 46, true);
    text(card.what, '#f6eef2', 600, 17, 80, true);
    text(card.line, '#ffd36e', 700, 15, 110, false);
    text('Mireloquin', 'rgba(255, 255, 255, .45)', 700, 11, 136, false);
    g.restore();
  }

  // Draws frame f of the part as the theater shows it, with View's choices. The viewer's faces
  // and the skin it draws with are loaded first (given up after READY_WAIT ms): a canvas that sets
  // its font before the face has loaded keeps the fallback face for the whole video, and until the
  // skin and its layout are read the frames show the plain look.
  const READY_WAIT = 5000;
  async function painter(src, part, pl, opts) {
    await src.ready(part.from, part.to);
    const CV = root.CursorView;
    const waits = [];
    if (CV && typeof CV.fontsReady === 'function') waits.push(CV.fontsReady());
    if (CV && typeof CV.skinReady === 'function') {
      const lent = root.Skins && typeof root.Skins.lentSkin === 'function' ? root.Skins.lentSkin() : null;
      waits.push(CV.skinReady(lent).catch(() => null));
    }
    if (waits.length) {
      let timer = null;
      await Promise.race([Promise.all(waits), new Promise((r) => { timer = setTimeout(r, READY_WAIT); })]);
      clearTimeout(timer);
    }
    const fork = src.fork();
    const view = root.ViewOpts;
    const show = view && view.show ? view.show() : undefined;
    const v = (view && view.v) || { bg: true, dim: 80, blur: false };
    const bgs = new Map();
    const sids = [0];
    for (const sid of (src.sids ? src.sids(part.from, part.to) : []) || []) if (!sids.includes(sid)) sids.push(sid);
    for (const sid of sids) bgs.set(sid, await backdrop(sid, pl.w, pl.h, v.bg, v.dim));
    const out = frameCanvas(pl.w, pl.h), g = out.getContext('2d');
    const layer = frameCanvas(pl.w, pl.h);
    const scratch = v.blur ? frameCanvas(pl.w, pl.h) : null;
    const card = opts.title !== false && src.title ? src.title() : null;
    const timeOf = (f) => part.from + f * 1000 / pl.fps;
    let last = -2;
    const moment = (t, into) => {
      const sid = fork.draw(t, layer, show);
      const ig = into.getContext('2d');
      ig.drawImage(bgs.get(sid) || bgs.get(0), 0, 0);
      ig.drawImage(layer, 0, 0);
    };
    return {
      canvas: out,
      prep(f) { return fork.prep ? fork.prep(timeOf(f)) : undefined; },
      draw(f) {
        const t = timeOf(f);
        if (f !== last + 1) fork.seek(Math.max(part.from, v.blur ? timeOf(f - 0.375) : t));
        last = f;
        g.globalAlpha = 1;
        if (!scratch) moment(t, out);
        else {
          [-0.375, -0.125, 0.125, 0.375].forEach((d, s) => {
            moment(Math.max(part.from, timeOf(f + d)), scratch);
            g.globalAlpha = 1 / (s + 1);
            g.drawImage(scratch, 0, 0);
          });
          g.globalAlpha = 1;
        }
        overlay(g, t - part.from, card, pl.w, pl.h);
      },
    };
  }
  env.painter = painter;

  // The mixed sound, encoded: AAC-LC where the platform has it, else Opus, fed 200 ms at a time.
  // A sound encoder's packet as its own bytes; `described` is given a copy of the decoder's
  // configuration when the encoder hands one with it.
  function packetOf(chunk, meta, described) {
    const d = meta && meta.decoderConfig && meta.decoderConfig.description;
    if (d) described(copyOf(d));
    const data = new Uint8Array(chunk.byteLength);
    chunk.copyTo(data);
    return data;
  }

  // Hands k stereo samples (planar: the left channel's, then the right's) from sample `at` on to
  // the sound encoder.
  function encodePlanes(enc, planes, k, at) {
    const data = new env.AudioData({ format: 'f32-planar', sampleRate: RATE, numberOfFrames: k, numberOfChannels: 2,
      timestamp: Math.round(at * 1000000 / RATE), data: planes });
    try { enc.encode(data); } finally { data.close(); }
  }

  async function encodeSound(buffer, bitrate, tell, signal, chosen) {
    const A = env.AudioEncoder;
    const codec = chosen || await soundCodec(bitrate);
    const aac = codec !== 'opus';
    const samples = [], stamps = [];
    let description = null, err = null, base = 0;
    const enc = new A({
      output(chunk, meta) {
        const data = packetOf(chunk, meta, (d) => { description = d; });
        const dur = Math.round((chunk.duration || 0) * RATE / 1000000) || (aac ? 1024 : 960);
        samples.push({ data, dur });
        stamps.push(chunk.timestamp);
      },
      error(e) { err = e || new Error('The sound encoder failed.'); },
    });
    try {
      enc.configure({ codec, sampleRate: RATE, numberOfChannels: 2, bitrate });
      let blocks = 0;
      // A long sound comes in chunks of whole blocks: the blocks are those of the whole buffer.
      for await (const part of buffer.chunks ? buffer.chunks() : [buffer]) {
        const left = part.getChannelData(0);
        const right = part.numberOfChannels > 1 ? part.getChannelData(1) : left;
        for (let i = 0; i < part.length; i += BLOCK) {
          if (signal && signal.aborted) throw cancelled();
          if (err) throw err;
          const at = base + i, k = Math.min(BLOCK, part.length - i);
          const planes = new Float32Array(k * 2);
          planes.set(left.subarray(i, i + k), 0);
          planes.set(right.subarray(i, i + k), k);
          encodePlanes(enc, planes, k, at);
          if (++blocks % 100 === 0) {
            if (tell) tell(at / buffer.length);
            while (enc.encodeQueueSize > 50 && !err) await nextTask();
          }
        }
        base += part.length;
      }
      // Silence after the end, so that what the encoder loses at its flush is silence.
      const tail = tailOf(aac, base);
      if (tail) encodePlanes(enc, new Float32Array(tail * 2), tail, base);
      await enc.flush();
      if (err) throw err;
    } finally {
      try { enc.close(); } catch { /* closed by its error */ }
    }
    // WebKitGTK stamps every packet of a fed block with the block's own time and length: packets
    // sharing a time mean their lengths are read from the packets themselves.
    if (stamps.some((t, i) => i > 0 && Number.isFinite(t) && t === stamps[i - 1])) {
      for (const x of samples) x.dur = packetLength(aac, x.data);
    }
    if (tell) tell(1);
    const skip = aac ? primingOf(aac, stamps) || await abortable(aacDelay(bitrate), signal) : 0;
    return { codec: aac ? 'mp4a' : 'Opus', sampleRate: RATE, channels: 2, bitrate, description, samples, skip, length: base };
  }
  env.encodeSound = encodeSound;

  // Silence fed after `length` samples of sound. WebKitGTK's AAC encoder keeps only whole packets
  // of 1024 samples, dropping the part-filled last one at its flush, and its packets lag the
  // sound by the encoder's delay (1600 samples measured here; AAC encoders go up to 2048). So the
  // sound goes on, silent, to a whole packet and then 2048 samples past its end: the packets kept
  // hold all of it, and the MP4's edit list ends it at `length`. Opus is not fed on: its track
  // has no such end.
  function tailOf(aac, length) { return aac ? (1024 - length % 1024) % 1024 + 2048 : 0; }

  // The AAC encoder's priming as its first packet's stamp says it (stamped before the first fed
  // sample by that much); 0 when it says nothing (WebKitGTK stamps it at 0).
  function primingOf(aac, stamps) {
    const t = stamps.length ? stamps[0] : 0;
    if (!aac || !Number.isFinite(t) || t >= 0) return 0;
    const skip = Math.round(-t * RATE / 1000000);
    return skip < MAX_DELAY ? skip : 0;
  }

  // The AAC encoder's delay: the samples a decoder puts out before the first one fed (priming and
  // look-ahead, 1024 to about 2112 as encoders go; 1600 with the one WebKitGTK picks here), which
  // the MP4's edit list cuts so that the first sample fed plays with the first picture. Where the
  // encoder does not stamp it, the delay of the encoder this PC picked is measured once per
  // process and bitrate: a short sweep is encoded with the export's own configuration, wrapped
  // as an ADTS stream, decoded by the platform's file decoder (decodeAudioData; WebKitGTK's
  // AudioDecoder has crashed the web process) and found again by correlation. A measurement that
  // fails or takes over PROBE_MS leaves the sound uncut (it may then play a few tens of ms late),
  // and the debug log says so.
  const MAX_DELAY = 4096, PROBE_AT = 4800;
  let PROBE_MS = 5000;
  const delays = new Map();
  function aacDelay(bitrate) {
    let p = delays.get(bitrate);
    if (!p) {
      let timer;
      const late = new Promise((resolve, reject) => { timer = setTimeout(() => reject(new Error('no answer in ' + PROBE_MS + ' ms')), PROBE_MS); });
      const t0 = Date.now();
      p = Promise.race([Promise.resolve().then(() => env.measureDelay(bitrate)), late])
        .finally(() => clearTimeout(timer))
        .then((n) => {
          env.log(`Video export: the AAC encoder delays the sound ${n} samples at ${bitrate} bit/s (measured in ${Date.now() - t0} ms); the edit list cuts them.`);
          return n;
        }, (e) => {
          env.log(`Video export: the AAC encoder's delay could not be measured (${(e && e.message) || e}); no edit list cuts it, the sound may play late.`);
          return 0;
        });
      delays.set(bitrate, p);
    }
    return p;
  }

  // The probe's burst: 10 ms of a Hann-windowed sweep from 300 Hz to 6 kHz, well inside what any
  // AAC encoder keeps, whose correlation has one sharp peak.
  function probeBurst() {
    const n = 480, x = new Float32Array(n), f0 = 300, f1 = 6000, T = n / RATE;
    for (let i = 0; i < n; i++) {
      const t = i / RATE;
      x[i] = 0.6 * Math.sin(2 * Math.PI * (f0 * t + (f1 - f0) * t * t / (2 * T))) * (0.5 - 0.5 * Math.cos(2 * Math.PI * (i + 0.5) / n));
    }
    return x;
  }

  // Encodes the burst at PROBE_AT in one block as the export feeds its own (then the same silent
  // tail), decodes the packets and returns the delay in samples.
  async function measureDelay(bitrate) {
    const A = env.AudioEncoder;
    if (typeof A !== 'function' || typeof env.AudioData !== 'function') throw new Error('no sound encoder');
    if (typeof env.decodeAudio !== 'function') throw new Error('no sound file decoder');
    await primeAudio();
    const burst = probeBurst();
    const packets = [];
    let description = null, err = null;
    const enc = new A({
      output(chunk, meta) { packets.push(packetOf(chunk, meta, (d) => { description = d; })); },
      error(e) { err = e || new Error('the sound encoder failed'); },
    });
    try {
      enc.configure({ codec: 'mp4a.40.2', sampleRate: RATE, numberOfChannels: 2, bitrate });
      const planes = new Float32Array(BLOCK * 2);
      planes.set(burst, PROBE_AT);
      planes.set(burst, BLOCK + PROBE_AT);
      encodePlanes(enc, planes, BLOCK, 0);
      const tail = tailOf(true, BLOCK);
      encodePlanes(enc, new Float32Array(tail * 2), tail, BLOCK);
      await enc.flush();
    } finally {
      try { enc.close(); } catch { /* closed by its error */ }
    }
    if (err) throw err;
    if (!packets.length) throw new Error('the encoder gave no packets');
    return delayIn(await env.decodeAudio(adtsOf(packets, description)), packets.length, burst);
  }

  // AAC packets as an ADTS stream (a 7-byte header before each, no checksum), its profile, rate
  // and channels taken from the AudioSpecificConfig (AAC-LC at 48 kHz, stereo without one).
  function adtsOf(packets, description) {
    const d = description ? (description instanceof Uint8Array ? description : copyOf(description)) : null;
    let object = 2, freq = 3, chans = 2;
    if (d && d.length >= 2) {
      object = d[0] >> 3;
      freq = ((d[0] & 7) << 1) | (d[1] >> 7);
      chans = (d[1] >> 3) & 15;
    }
    if (object < 1 || object > 4 || freq > 12 || chans < 1 || chans > 7) throw new Error('a stream ADTS cannot carry');
    let len = 0;
    for (const p of packets) len += p.length + 7;
    const out = new Uint8Array(len);
    let at = 0;
    for (const p of packets) {
      const n = p.length + 7;
      if (n > 0x1FFF) throw new Error('a packet too long for ADTS');
      out[at] = 0xFF;
      out[at + 1] = 0xF1;
      out[at + 2] = ((object - 1) << 6) | (freq << 2) | (chans >> 2);
      out[at + 3] = ((chans & 3) << 6) | (n >> 11);
      out[at + 4] = (n >> 3) & 0xFF;
      out[at + 5] = ((n & 7) << 5) | 0x1F;
      out[at + 6] = 0xFC;
      out.set(p, at + 7);
      at += n;
    }
    return out;
  }

  // Where the decoded burst lies, less where it was fed: the lag of the highest normalised
  // correlation, which must be clear (at least 0.8) and within MAX_DELAY samples. A decoder puts
  // out every packet's 1024 samples; one that leaves out its first packet or two (as some do, the
  // first being mostly priming) has moved the burst that much earlier.
  function delayIn(buf, packets, burst) {
    if (!buf || buf.sampleRate !== RATE || !(buf.length > 0)) throw new Error('the decoder gave no sound at ' + RATE + ' Hz');
    const cut = packets * 1024 - buf.length;
    if (cut < 0 || cut % 1024 || cut > 2048) throw new Error(`the decoder gave ${buf.length} samples for ${packets} packets`);
    const x = new Float32Array(buf.length);
    for (let c = 0; c < buf.numberOfChannels; c++) {
      const ch = buf.getChannelData(c);
      for (let i = 0; i < x.length; i++) x[i] += ch[i] / buf.numberOfChannels;
    }
    const L = burst.length;
    let e = 0;
    for (let i = 0; i < L; i++) e += burst[i] * burst[i];
    let best = -1, score = 0;
    for (let lag = 0; lag <= PROBE_AT + MAX_DELAY && lag + L <= x.length; lag++) {
      let s = 0, q = 0;
      for (let i = 0; i < L; i++) { const v = x[lag + i]; s += v * burst[i]; q += v * v; }
      const r = q > 0 ? s / Math.sqrt(q * e) : 0;
      if (r > score) { score = r; best = lag; }
    }
    if (best < 0 || score < 0.8) throw new Error('the burst was not found in the decoded sound (correlation ' + score.toFixed(2) + ')');
    const delay = best + cut - PROBE_AT;
    if (delay < 0 || delay >= MAX_DELAY) throw new Error('a delay of ' + delay + ' samples');
    return delay;
  }

  // Samples (at 48 kHz) in one encoded packet: an AAC-LC frame is always 1024; an Opus packet
  // names its frame length in its first byte and its frame count there or in the second.
  const OPUS_FRAME = [480, 960, 1920, 2880, 480, 960, 1920, 2880, 480, 960, 1920, 2880, 480, 960, 480, 960,
    120, 240, 480, 960, 120, 240, 480, 960, 120, 240, 480, 960, 120, 240, 480, 960];
  function packetLength(aac, data) {
    if (aac) return 1024;
    if (!data || !data.length) return 960;
    const code = data[0] & 3;
    const count = code === 0 ? 1 : code < 3 ? 2 : data.length > 1 ? data[1] & 63 : 1;
    return OPUS_FRAME[data[0] >> 3] * count;
  }

  // A replay file's song as bytes (or none), asked for once: this PC first, then the service.
  function songBytes(o) {
    if (o.songAb !== undefined) return Promise.resolve(o.songAb);
    if (o.songAsk) return o.songAsk;
    o.songAsk = (async () => {
      const info = o.info || {};
      const md5 = o.local && o.r ? o.r.beatmapMd5 || null : null;
      const bid = info.beatmap_id || 0, sid = info.beatmapset_id || 0;
      o.songAb = await songFile(bid, sid, md5, !!(md5 || bid));
      o.songAsk = null;
      return o.songAb;
    })();
    return o.songAsk;
  }

  // A map's song file: load_map_audio (when asked), then the service's copy; none on failure.
  async function songFile(bid, sid, md5, local) {
    let bytes = null;
    if (local) {
      const args = { beatmapId: bid, setId: sid || null };
      if (md5 !== undefined) args.md5 = md5;
      try { bytes = await env.invoke('load_map_audio', args); } catch { bytes = null; }
    }
    if (!(bytes && bytes.byteLength) && sid) {
      try {
        const base = (root.CONFIG && root.CONFIG.BACKEND_URL) || '';
        const r = await (env.fetch || root.fetch)(base + '/api/map-audio/' + sid + '?b=' + bid);
        bytes = r && r.ok ? await r.arrayBuffer() : null;
      } catch { bytes = null; }
    }
    return bytes && bytes.byteLength ? (bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)) : null;
  }

  // A map's song for a recording, decoded for the context; none when it cannot be had.
  async function songOf(bid, sid, ctx) {
    const bytes = await songFile(bid, sid, undefined, true);
    if (!bytes) return null;
    try { return await ctx.decodeAudioData(bytes.slice().buffer); } catch { return null; }
  }

  // The song speed of the mods.
  const modsLib = () => root.Mods || require('./mods.js');
  function rateOf(mods) {
    const SA = root.SpectateAudio;
    if (SA && typeof SA.rateOf === 'function') return SA.rateOf(mods);
    return modsLib().speed(mods).rate;
  }

  // The stretch of a replay file's player a video can show, on the player's clock.
  function whole(p, choices) {
    const c = choices || {};
    const from = c.intro === false ? 0 : Math.max(0, (p.firstNote - 2000 - p.m0) / p.rate - p.lo);
    const to = c.results === false ? Math.max(0, Math.min(p.duration, (p.results - p.m0) / p.rate + 300 - p.lo)) : p.duration;
    return { from, to };
  }

  // A player of its own for a replay file: the same replay, map, pp line and clip as the theater's,
  // with the theater player's metadata (results, fail, pp line) copied over.
  function playerOf(o) {
    const p = o.player;
    const OP = root.OsrPlay;
    if (!OP || typeof OP.Player !== 'function') throw new Error('Video export is not in this build yet.');
    const opts = { id: p.id === undefined ? 1 : p.id };
    if (p.pp) opts.pp = p.pp;
    if (o.part) opts.part = o.part;
    else if (p.lo > 0) opts.part = [p.m0 + p.lo, p.m0 + p.lo + p.duration];
    const fp = new OP.Player(p.rp || o.r, p.map || null, opts);
    for (const k of Object.keys(p.metas || {})) fp.metas[k] = Object.assign({}, p.metas[k]);
    return fp;
  }

  // The map as the replay drawing takes it: its mod look, its time on the player's clock, its
  // judgements and its storyboard.
  function mapOf(fp, sb) {
    const parsed = fp.map;
    if (!parsed || !Array.isArray(parsed.objects)) return null;
    const OM = root.OsuMap;
    const mods = fp.mods || '';
    return { parsed, mods, look: OM && OM.look ? OM.look(parsed, mods) : null, rate: fp.rate,
      time: (t) => fp.mapTime(t), judged: fp.judged, sb: sb || null };
  }

  // The drawing player of a replay file's source. A moment at most 200 ms back (the motion
  // blur's) is drawn from the history the viewer holds; further back it is seeked.
  function osrFork(o) {
    const p = o.player, r = o.r || {}, info = o.info || null;
    const fp = playerOf(o);
    const map = mapOf(fp, o.sb);
    const sid = info && info.beatmapset_id ? info.beatmapset_id : 0;
    const name = r.player || '';
    return {
      player: fp,
      seek(t) { fp.seek(t); },
      prep(t) {
        const SB = root.Storyboard;
        if (!o.sb || !SB || typeof SB.ready !== 'function') return undefined;
        return SB.ready(o.sb, fp.mapTime(fp.at(t)));
      },
      draw(t, layer, show) {
        if (p.pp && p.pp !== fp.pp) {
          fp.setPp(p.pp);
          for (const k of Object.keys(p.metas || {})) fp.metas[k] = Object.assign({}, p.metas[k]);
        }
        if (t < fp.pos && fp.pos - t <= 200) fp.pos = Math.max(0, t);
        else fp.seek(t);
        const CV = root.CursorView;
        const opts = { only: fp.id, names: { [fp.id]: name }, colors: { [fp.id]: '#ff66aa' }, map, metas: fp.metas, show };
        const skin = root.Skins && typeof root.Skins.lentSkin === 'function' ? root.Skins.lentSkin() : null;
        if (skin) opts.skin = skin;
        CV.draw(layer, fp.viewer, opts);
        return sid;
      },
    };
  }

  // A replay file as the theater plays it.
  function osrSource(o) {
    const r = o.r || {}, info = o.info || null, p = o.player;
    const modsLine = () => (root.OsrPlay && root.OsrPlay.modsLine ? root.OsrPlay.modsLine(r) : (r.modsText ? '+' + r.modsText : ''));
    const mapText = info ? (info.artist || '') + ' - ' + (info.title || '') + ' [' + (info.version || '') + ']' : '';
    const src = {
      o, choices: ['intro', 'title', 'results'],
      name: (r.player || '') + ' - ' + (mapText || 'replay') + (r.modsText ? ' ' + modsLine() : ''),
      title() {
        const line = [modsLine(), r.accuracy != null ? Number(r.accuracy).toFixed(2) + '%' : '', r.maxCombo ? r.maxCombo + 'x' : '']
          .filter(Boolean).join('  ·  ');
        return { name: r.player || '', what: mapText, short: info ? (info.title || '') + ' [' + (info.version || '') + ']' : '',
          mods: r.modsText || '', line };
      },
      whole: (choices) => whole(p, choices),
      busy(from, to) {
        const end = to == null ? p.duration : to;
        const objs = p.map && Array.isArray(p.map.objects) ? p.map.objects : [];
        let t;
        if (!objs.length) t = from + 10000;
        else {
          let last = 0;
          for (const ob of objs) if ((ob.end || ob.t) > last) last = ob.end || ob.t;
          const at = objs[0].t + 0.4 * (last - objs[0].t);
          t = (at - p.m0) / p.rate - p.lo;
        }
        return Math.max(from, Math.min(end, t));
      },
      async ready() {
        let timer = null;
        const pp = o.ppReady ? Promise.race([Promise.resolve(o.ppReady).catch(() => null),
          new Promise((r) => { timer = setTimeout(r, 3000); })]) : null;
        try { await Promise.all([pp, songBytes(o)]); } finally { clearTimeout(timer); }
      },
      sids: () => [info && info.beatmapset_id ? info.beatmapset_id : 0],
      mix: (ctx, from, secs, vols, tell) => mixOsr(o, ctx, from, secs, vols, tell),
      fork: () => osrFork(o),
    };
    return src;
  }

  // ---------------------------------------------------------------------------------------------
  // A recording kept on the service, as the theater plays it: the whole recording (a speedrun cut
  // to its plays), everybody side by side, or the players' best tries started together (a race).

  const STEP = 1000 / 60;
  const pitchMods = (mods) => modsLib().speed(mods).pitch;

  function recSource(x) {
    const CR = root.CursorReplay;
    if (!CR || typeof CR.Replay !== 'function') throw new Error('Video export is not in this build yet.');
    const race = x.split === 'best' && x.race && Array.isArray(x.race.picks) && x.race.picks.length ? x.race : null;
    const players = Array.isArray(x.players) ? x.players : [];
    const names = x.names || {}, colors = x.colors || {};
    const heard = x.follow || (players[0] && players[0].id) || 0;
    const CV = () => root.CursorView;
    let recOnce = null, raceOnce = null, sidesOnce;
    const rec = () => recOnce || (recOnce = new CR.Replay(x.text, { cut: !!x.cut }));
    const newRace = () => new CR.Race(x.text, race.picks, { lead: race.lead });
    const raceInfo = () => {
      if (!raceOnce) { const rc = newRace(); raceOnce = { duration: rc.duration, lead: rc.lead }; }
      return raceOnce;
    };
    const sides = () => {
      if (sidesOnce !== undefined) return sidesOnce;
      const cv = CV();
      sidesOnce = x.solo || !cv || typeof cv.sides !== 'function' ? null
        : cv.sides(players.map((p) => ({ ...p, username: p.username || names[p.id] || '' })), colors, x.scoring);
      return sidesOnce;
    };
    const maps = new Map(), asks = new Map(), looks = new Map();

    // The beatmaps seen between server times a and b, each once: those in effect at a, then
    // those that come up, then the first map.
    function seenIn(a, b, out) {
      const r = rec();
      const add = (bid, sid) => {
        const id = Number(bid) || 0;
        if (id && !out.has(id)) out.set(id, Number(sid) || 0);
      };
      const before = new Map();
      for (const e of r.events) {
        if (e.t > b) break;
        if (e.meta === undefined || !e.meta) continue;
        if (e.t < a) before.set(e.id, e.meta);
        else add(e.meta.bid, e.meta.sid);
      }
      for (const m of before.values()) add(m.bid, m.sid);
      let card = null;
      for (const m of r.marks) {
        if (m.t > b) break;
        if (m.ev !== 'card' || !m.map) continue;
        if (m.t < a) card = m;
        else add(m.map.beatmap_id, m.map.beatmapset_id);
      }
      if (card) add(card.map.beatmap_id, card.map.beatmapset_id);
      if (x.first) add(x.first.bid, x.first.sid);
    }
    function seen(from, to) {
      const out = new Map();
      if (race) {
        const lead = raceInfo().lead;
        for (const p of race.picks) seenIn(p.start - lead + from, p.start - lead + to, out);
      } else {
        const r = rec();
        seenIn(r.t0 + r.realOf(from), r.t0 + r.realOf(to), out);
      }
      return out;
    }

    // The map a player stands on in a replay: their own metadata's, else the theater's rule.
    function idsOf(id, r) {
      const m = r.metas && r.metas[id];
      if (m && m.bid) return { bid: Number(m.bid) || 0, sid: Number(m.sid) || 0 };
      const ids = typeof x.ids === 'function' ? x.ids(r) : null;
      return ids && ids.bid ? { bid: Number(ids.bid) || 0, sid: Number(ids.sid) || 0 } : null;
    }
    // A player's map as the drawing takes it, when it is held: its mod look and their map time.
    function paneMap(id, r, ids) {
      const parsed = ids ? maps.get(ids.bid) : null;
      if (!parsed || !Array.isArray(parsed.objects)) return null;
      const mods = (r.metas && r.metas[id] && r.metas[id].mods) || '';
      const key = ids.bid + '|' + mods;
      if (!looks.has(key)) looks.set(key, root.OsuMap && root.OsuMap.look ? root.OsuMap.look(parsed, mods) : null);
      const rate = rateOf(mods), v = r.viewer;
      return { parsed, mods, look: looks.get(key), rate, time: (t) => v.mapTime(id, t, rate, parsed.objects, mods) };
    }
    const teamOf = (id) => { const p = players.find((q) => q.id === id); return p && Number(p.team) === 2 ? 2 : 1; };
    const lent = () => (root.Skins && typeof root.Skins.lentSkin === 'function' ? root.Skins.lentSkin() : null);
    // Side by side: team columns of the panes that exist, empty columns dropped.
    function sideBySide(layer, panes, show) {
      const cols = [1, 2].map((t) => panes.filter((p) => teamOf(p.id) === t)).filter((c) => c.length);
      const opts = { names, colors, show, ear: heard };
      const skin = lent();
      if (skin) opts.skin = skin;
      CV().split(layer, cols, opts);
      const first = cols.length ? cols[0][0] : null;
      return first && first.ids ? first.ids.sid : 0;
    }
    // A moment at most 200 ms back is drawn from where the replay stands: seeking back starts
    // its viewer over.
    const near = (t, pos) => t <= pos && pos - t <= 200;

    function raceFork() {
      const rc = newRace();
      return {
        race: rc,
        seek(t) { rc.seek(t); },
        draw(t, layer, show) {
          if (!near(t, rc.pos)) rc.seek(t);
          const back = rc.pos - t;
          const panes = rc.panes.map((pn) => {
            const ids = idsOf(pn.id, pn.rep);
            return { id: pn.id, viewer: pn.rep.viewer, metas: pn.rep.metas, map: paneMap(pn.id, pn.rep, ids), ids,
              at: pn.rep.now - pn.rep.delay - back };
          });
          return sideBySide(layer, panes, show);
        },
      };
    }
    function recFork() {
      const r = new CR.Replay(x.text, { cut: !!x.cut });
      return {
        replay: r,
        seek(t) { r.seek(t); },
        draw(t, layer, show) {
          if (!near(t, r.pos)) r.seek(t);
          const at = r.t0 + r.realOf(t) - r.delay;
          if (x.split === 'live' && players.length > 1) {
            const panes = players.map((p) => {
              const ids = idsOf(p.id, r);
              return { id: p.id, viewer: r.viewer, metas: r.metas, map: paneMap(p.id, r, ids), ids, at };
            });
            return sideBySide(layer, panes, show);
          }
          const one = x.follow || 0;
          const ids = one ? idsOf(one, r) : (typeof x.ids === 'function' ? x.ids(r) : null);
          const opts = { only: one || undefined, names, colors, map: one ? paneMap(one, r, ids) : null, metas: r.metas, show, at };
          const bar = sides();
          if (bar) opts.versus = bar;
          const skin = lent();
          if (skin) opts.skin = skin;
          CV().draw(layer, r.viewer, opts);
          return ids && ids.sid ? Number(ids.sid) || 0 : 0;
        },
      };
    }

    // The songs the heard player hears, segment by segment, and their hitsounds.
    async function recMix(ctx, from, secs, vols, tell) {
      const say = tell || (() => {});
      const SA = root.SpectateAudio;
      let r, at, id;
      if (race) {
        const pk = race.picks.find((p) => p.id === heard) || race.picks[0];
        const lead = raceInfo().lead;
        r = new CR.Replay(x.text, { only: pk.id });
        id = pk.id;
        at = (pos) => pk.start - lead + pos + r.delay - r.t0;
      } else {
        r = new CR.Replay(x.text, { cut: !!x.cut });
        id = heard;
        at = (pos) => pos;
      }
      const hits = [];
      let v = 0;
      const scratch = vols.hits > 0 && id && SA && SA.SpectateSound && typeof SA.SpectateSound.prototype.step === 'function'
        ? { lastT: undefined, hit: new Set(), pend: [], play(snd, ahead) { if (snd) hits.push({ when: v / 1000 + (Number(ahead) || 0), snd }); } }
        : null;
      const segs = [];
      let cur = null;
      const steps = Math.floor(secs * 1000 / STEP) + 1;
      for (let i = 0; i < steps; i++) {
        v = i * STEP;
        r.seek(at(from + v));
        const viewer = r.viewer;
        const ids = id ? idsOf(id, r) : null;
        const mods = (r.metas[id] && r.metas[id].mods) || '';
        let mt = null;
        if (ids && ids.bid && viewer.status(id) === 'playing') {
          const parsed = maps.get(ids.bid);
          mt = viewer.mapTime(id, viewer.playhead(), rateOf(mods), parsed ? parsed.objects : undefined, mods);
        }
        if (!Number.isFinite(mt)) cur = null;
        else {
          const rate = rateOf(mods);
          const last = cur && cur.ys[cur.ys.length - 1];
          if (!cur || cur.bid !== ids.bid || cur.rate !== rate || Math.abs(mt - (last + STEP * rate)) > 300) {
            cur = { bid: ids.bid, sid: ids.sid, rate, pitch: pitchMods(mods), xs: [], ys: [] };
            segs.push(cur);
          }
          cur.xs.push(v);
          cur.ys.push(mt);
        }
        if (scratch) SA.SpectateSound.prototype.step.call(scratch, viewer, id, ids ? paneMap(id, r, ids) : null, mods);
        if (i % 600 === 599) {
          say(0.5 * i / steps);
          await nextTask();
        }
      }
      say(0.5);
      if (vols.music > 0) {
        const gain = ctx.createGain();
        gain.gain.value = vols.music;
        gain.connect(ctx.destination);
        const songs = new Map();
        for (let j = 0; j < segs.length; j++) {
          const s = segs[j];
          say(0.5 + 0.5 * j / segs.length);
          if (s.xs.length < 20) continue;
          if (!songs.has(s.bid)) songs.set(s.bid, songOf(s.bid, s.sid, ctx));
          const song = await songs.get(s.bid);
          if (!song) continue;
          const { k, b } = lineOf(s.xs, s.ys, s.rate);
          const lenMs = song.duration * 1000;
          const a = Math.max(s.xs[0], -b / k);
          const e = Math.min(s.xs[s.xs.length - 1] + STEP, (lenMs - b) / k);
          if (e - a < 100) continue;
          const node = ctx.createBufferSource();
          node.connect(gain);
          if (s.rate === 1 || s.pitch) {
            node.buffer = song;
            node.playbackRate.value = k;
            node.start(a / 1000, (k * a + b) / 1000);
          } else {
            const sr = song.sampleRate;
            const chans = [];
            for (let c = 0; c < song.numberOfChannels; c++) chans.push(song.getChannelData(c));
            const out = await stretch(chans, Math.max(0, Math.round((k * a + b) / 1000 * sr)), Math.max(0, Math.round((e - a) * k / 1000 * sr)), s.rate);
            const buf = ctx.createBuffer(chans.length, Math.max(1, out[0] ? out[0].length : 1), sr);
            out.forEach((ch, c) => buf.copyToChannel(ch, c));
            node.buffer = buf;
            node.playbackRate.value = k / s.rate;
            node.start(a / 1000);
          }
          node.stop(e / 1000);
        }
      }
      say(1);
      return vols.hits > 0 ? hits : [];
    }

    return {
      x,
      name: (x.title && x.title.file) || '',
      choices: race ? ['title'] : ['intro', 'title'],
      title: () => x.title || {},
      whole(c) {
        if (race) return { from: 0, to: raceInfo().duration };
        const r = rec(), len = r.duration;
        const from = c && c.intro === false ? 0 : Math.max(0, Math.min(len - 1000, r.firstPlay - 2000));
        return { from, to: len };
      },
      busy(from, to) {
        if (race) return Math.min(to, from + raceInfo().lead + 4000);
        const r = rec();
        const mid = from + 0.4 * (to - from);
        let best = null;
        for (const e of r.events) {
          if (e.st === undefined) continue;
          const m = r.posOf(e.t - r.t0 + r.delay) + 1000;
          if (m < from || m > to) continue;
          if (best === null || Math.abs(m - mid) < Math.abs(best - mid)) best = m;
        }
        return best === null ? mid : best;
      },
      async ready(from, to) {
        const jobs = [];
        for (const [bid, sid] of seen(from, to)) {
          if (maps.has(bid)) continue;
          if (!asks.has(bid)) {
            asks.set(bid, Promise.resolve().then(() => (typeof x.map === 'function' ? x.map(bid, sid) : null)).catch(() => null)
              .then((m) => { maps.set(bid, m || null); }));
          }
          jobs.push(asks.get(bid));
        }
        await Promise.all(jobs);
      },
      sids(from, to) {
        const out = [];
        for (const sid of seen(from, to).values()) if (sid && !out.includes(sid)) out.push(sid);
        return out;
      },
      fork: () => (race ? raceFork() : recFork()),
      mix: recMix,
    };
  }

  // ---------------------------------------------------------------------------------------------
  // The export panel

  const KEY = 'video_export';
  const esc = (v) => (root.U && root.U.esc ? root.U.esc(v) : String(v == null ? '' : v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c])));
  const RES_BUTTONS = [['auto', 'Auto'], ['480', '480p'], ['720', '720p'], ['1080', '1080p'], ['1440', '1440p'], ['2160', '4K']];
  const FPS_BUTTONS = [['auto', 'Auto'], ['30', '30'], ['60', '60'], ['120', '120'], ['144', '144'], ['240', '240']];
  const CHECKS = [['intro', 'Skip the intro'], ['title', 'Title card'], ['results', 'Results screen']];
  const PHASES = { sound: 'Mixing the sound…', picture: 'Drawing the video…', save: 'Saving the video…' };
  let panel = null, running = null, skinChanges = 0, hooked = false;

  function remembered() {
    try {
      const v = JSON.parse(root.localStorage.getItem(KEY));
      return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
    } catch { return {}; }
  }
  function remember() {
    if (!panel) return;
    const o = {};
    for (const k of Object.keys(DEFAULTS)) o[k] = panel.opts[k];
    try { root.localStorage.setItem(KEY, JSON.stringify({ preset: panel.preset, tab: panel.tab, opts: o })); } catch { /* a full store loses only the choice */ }
  }
  // Hooked at the first open: the readers load after this script, and may come later still.
  let skinHooked = false, viewHooked = false;
  function hook() {
    if (!hooked) {
      hooked = true;
      root.document.addEventListener('keydown', (e) => {
        if (!panel || e.key !== 'Escape') return;
        e.stopImmediatePropagation();
        e.preventDefault();
        if (!running) close();
      }, true);
    }
    if (!skinHooked && root.OsuSkin && typeof root.OsuSkin.onChange === 'function') {
      skinHooked = true;
      root.OsuSkin.onChange(() => { skinChanges++; if (panel && panel.step === 'choose') refresh(); });
    }
    if (!viewHooked && root.ViewOpts && typeof root.ViewOpts.on === 'function') {
      viewHooked = true;
      root.ViewOpts.on(() => { if (panel && panel.step === 'choose') refresh(); });
    }
  }

  function open(x, host, init) {
    if (!x || !host) return;
    const src = typeof x.fork === 'function' ? x : x.player ? osrSource(x) : null;
    if (!src) return;
    close();
    hook();
    const mem = remembered();
    const opts = { ...DEFAULTS };
    for (const k of Object.keys(DEFAULTS)) if (mem.opts && mem.opts[k] != null) opts[k] = mem.opts[k];
    const preset = PRESETS.some((p) => p.id === mem.preset) ? mem.preset : 'discord';
    const tab = mem.tab === 'video' ? 'video' : 'size';
    const w = src.whole(opts);
    const len = Math.max(1, w.to - w.from);
    let clip = [0, 1];
    if (init && init.part) {
      const c0 = Math.max(0, Math.min(1, (init.part[0] - w.from) / len));
      const c1 = Math.max(0, Math.min(1, (init.part[1] - w.from) / len));
      if (Math.abs(c1 - c0) >= 0.0005) clip = [c0, c1];
    }
    const el = root.document.createElement('div');
    el.className = 'rv';
    const me = { src, host, el, step: 'choose', preset, tab, opts, clip, moment: null, sizes: new Map(), meas: null, work: null, done: null, error: '', drawn: 0 };
    panel = me;
    Promise.resolve().then(() => src.ready(w.from, w.to)).then(() => { if (panel === me) refresh(); }, () => {});
    el.addEventListener('click', onClick);
    el.addEventListener('input', onInput);
    el.addEventListener('change', onInput);
    el.addEventListener('keydown', onKey);
    host.appendChild(el);
    draw();
  }

  function close() {
    const p = panel;
    panel = null;
    stopMeasure(p);
    // A run still under way is let go at once, so a panel opened next can export at once, also
    // while the run is stuck in a step that does not hear its cancel.
    if (running) { running.abort(); running = null; }
    if (p && p.el.parentNode) p.el.parentNode.removeChild(p.el);
  }

  const cur = () => ({ ...panel.opts, clip: panel.clip });
  function partOf() { return span(panel.src, cur()); }
  function missing() {
    const o = panel.src.o;
    if (!o) return { map: false, song: false, pending: false };
    return { map: !(o.player && o.player.map), song: o.songAb === null, pending: o.songAb === undefined };
  }

  function icon(name) {
    const d = {
      film: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M10 9l5 3-5 3z"/>',
      cross: '<path d="M6 6l12 12M18 6L6 18"/>',
      copy: '<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M4 16V6a2 2 0 0 1 2-2h10"/>',
      folder: '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
      tick: '<path d="M5 12l5 5 9-10"/>',
      sliders: '<path d="M4 8h16M4 16h16"/><circle cx="9" cy="8" r="2"/><circle cx="15" cy="16" r="2"/>',
    }[name];
    return '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">' + d + '</svg>';
  }

  function draw() {
    if (!panel) return;
    const p = panel, t = p.src.title ? p.src.title() : {};
    const part = partOf();
    let body = '';
    const head = p.step === 'done' || p.step === 'error' ? '' :
      '<div class="rv-what"><b translate="no" data-no-i18n>' + esc(t.name || '') + '</b> · <span translate="no" data-no-i18n>' + esc(t.short || 'a replay') + '</span>' +
      (t.mods ? ' +<span translate="no" data-no-i18n>' + esc(t.mods) + '</span>' : '') + ' · <span class="vx-len">' + esc(clock(part.to - part.from)) + '</span></div>';
    if (p.step === 'choose') {
      const presets = PRESETS.map((pr) => '<button type="button" role="radio" class="rv-preset" data-preset="' + pr.id + '"><b>' + esc(pr.label) +
        '</b><span>' + esc(pr.sub) + '</span><small data-line="' + pr.id + '"></small></button>').join('');
      const seg = (rows, key) => rows.map(([v, l]) => '<button type="button" class="seg" data-' + key + '="' + v + '">' + esc(l) + '</button>').join('');
      const checks = CHECKS.filter(([k]) => !p.src.choices || p.src.choices.includes(k))
        .map(([k, l]) => '<label class="vx-chk"><input type="checkbox" data-chk="' + k + '"> ' + esc(l) + '</label>').join('');
      const slider = (which, label) => '<label class="vx-range">' + esc(label) + ' <input type="range" min="0" max="1000" step="1" data-range="' + which +
        '"><span data-at="' + which + '"></span></label>';
      body = '<div class="vx-grid"><div class="vx-col"><canvas class="vx-prev" width="960" height="540" aria-label="How the video will look"></canvas>' +
        '<div class="vx-sum"></div><div class="rv-warn" hidden></div><button type="button" class="rv-refind" data-act="refind" hidden>Look for the map again</button>' +
        '<div class="vx-look">It looks and sounds the way the player shows it. <button type="button" data-act="view">' + icon('sliders') + ' Change it (View)</button></div></div>' +
        '<div class="vx-col"><div class="wt-tabs vx-tabs" role="tablist" aria-label="Video settings">' +
        '<button type="button" role="tab" class="wt-tab" data-tab="size">Size</button><button type="button" role="tab" class="wt-tab" data-tab="video">Video</button></div>' +
        '<div class="vx-pane" data-pane="size"><div class="rv-presets" role="radiogroup" aria-label="Size">' + presets + '</div></div>' +
        '<div class="vx-pane" data-pane="video"><div class="vx-row">Resolution <div class="vx-seg">' + seg(RES_BUTTONS, 'res') + '</div></div>' +
        '<div class="vx-row">Frame rate <div class="vx-seg">' + seg(FPS_BUTTONS, 'fps') + '</div></div><div class="vx-chips">' + checks + '</div>' +
        '<div class="vx-h">Part of the replay</div>' + slider('from', 'From') + slider('to', 'To') + '</div></div></div>' +
        '<div class="rv-foot"><span>Saved to Videos/Mireloquin</span><div class="vx-acts"><button type="button" data-act="reset">Reset</button>' +
        '<button type="button" class="rv-ok" data-act="go">' + icon('film') + ' Export</button></div></div>';
    } else if (p.step === 'work') {
      body = '<div class="rv-work"><div data-work-phase></div><div class="rv-bar"><i></i></div><div data-work-left></div>' +
        '<button type="button" data-act="cancel">Cancel</button></div>';
    } else if (p.step === 'done') {
      const d = p.done;
      body = '<div class="rv-done">' + icon('tick') + '<b>Your video is ready</b><div>' + esc(sizeText(d.size / 1000000)) + ' · ' + esc(clock(d.secs * 1000)) +
        ' · ' + d.w + '×' + d.h + ', ' + d.fps + ' fps</div><div title="' + esc(d.path) + '">' + esc(d.path) + '</div>' +
        '<div class="rv-acts"><button type="button" data-act="copy">' + icon('copy') + ' Copy for Discord</button><button type="button" data-act="reveal">' +
        icon('folder') + ' Show in folder</button></div><p>Copy, then paste it in a Discord chat (Ctrl+V).</p></div>';
    } else {
      body = '<div class="rv-done"><b>The video could not be made</b><p>' + esc(p.error) + '</p><button type="button" data-act="go">Try again</button></div>';
    }
    p.el.innerHTML = '<div class="rv-card' + (p.step === 'choose' ? ' vx' : '') + '" role="dialog" aria-label="Export video"><div class="rv-head"><h2>Export video</h2>' +
      '<button type="button" data-act="close" aria-label="Close (Esc)" title="Close (Esc)">' + icon('cross') + '</button></div>' + head + body + '</div>';
    if (p.step === 'choose') refresh();
    if (p.step === 'work') drawWork();
  }

  function refresh() {
    const p = panel;
    if (!p || p.step !== 'choose') return;
    const q = (sel) => p.el.querySelector(sel), qa = (sel) => Array.from(p.el.querySelectorAll(sel));
    const part = partOf();
    const secs = (part.to - part.from) / 1000;
    const pl = plan(p.preset, secs, p.opts);
    for (const b of qa('[data-tab]')) {
      const on = b.dataset.tab === p.tab;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', String(on));
      b.tabIndex = on ? 0 : -1;
    }
    for (const pane of qa('[data-pane]')) pane.hidden = pane.dataset.pane !== p.tab;
    for (const b of qa('[data-preset]')) {
      const on = b.dataset.preset === p.preset;
      b.classList.toggle('on', on);
      b.setAttribute('aria-checked', String(on));
      const own = plan(b.dataset.preset, secs, p.opts);
      const mb = sizeOf(b.dataset.preset, own, part);
      b.querySelector('small').textContent = own.w + '×' + own.h + ' · ' + own.fps + ' fps · ' + (mb == null ? 'measuring…' : 'about ' + sizeText(mb));
    }
    for (const b of qa('[data-res]')) b.classList.toggle('on', String(p.opts.res) === b.dataset.res);
    for (const b of qa('[data-fps]')) b.classList.toggle('on', String(p.opts.fps) === b.dataset.fps);
    for (const c of qa('[data-chk]')) c.checked = p.opts[c.dataset.chk] !== false;
    const w = p.src.whole(p.opts);
    for (const r of qa('[data-range]')) {
      const f = r.dataset.range === 'from' ? p.clip[0] : p.clip[1];
      if (root.document.activeElement !== r) r.value = String(Math.round(f * 1000));
      r.style.setProperty('--v', (f * 100) + '%');
      q('[data-at="' + r.dataset.range + '"]').textContent = clock(w.from + (w.to - w.from) * f - w.from);
    }
    const label = presetOf(p.preset).label;
    const mb = sizeOf(p.preset, pl, part);
    q('.vx-sum').textContent = label + ' · ' + pl.w + '×' + pl.h + ' · ' + pl.fps + ' fps · ' +
      (mb == null ? 'measuring the size…' : 'about ' + sizeText(mb)) + ' · ' + clock(part.to - part.from);
    const m = missing();
    const hand = RES[p.opts.res] || RATES.includes(Number(p.opts.fps));
    const blur = !!(root.ViewOpts && root.ViewOpts.v && root.ViewOpts.v.blur);
    let warn = '';
    if (m.map) warn = 'The map of this replay was not found on this PC or on osu!: a video needs it.';
    else if (m.song) warn = 'The song of this map was not found on this PC or on osu!: a video needs it.';
    else if (m.pending) warn = 'Getting the song ready…';
    else if (pl.tight) {
      warn = hand ? 'At this size the picture will look blocky: pick a lower resolution, 30 fps or a bigger size.'
        : p.preset === 'discord' ? 'This replay is long for 10 MB: the picture will be small. Discord Nitro makes it sharper.'
          : 'This replay is long: the picture will be small.';
    } else if (pl.slow || blur) warn = 'Big videos take a while to make.';
    const wl = q('.rv-warn');
    wl.textContent = warn;
    wl.hidden = !warn;
    wl.classList.toggle('vx-note', !(pl.tight || m.map || m.song));
    q('.rv-refind').hidden = !(m.map || m.song);
    q('[data-act="go"]').disabled = m.map || m.song || m.pending;
    const len = p.el.querySelector('.vx-len');
    if (len) len.textContent = clock(part.to - part.from);
    preview(part);
  }

  // The panel's picture: its own player, drawn at the slider's moment or the source's busy one.
  function preview(part) {
    const p = panel;
    const cv = p.el.querySelector('.vx-prev');
    const g = cv && cv.getContext ? cv.getContext('2d') : null;
    if (!g || typeof p.src.fork !== 'function') return;
    const pv = p.pv || (p.pv = { fork: p.src.fork(), at: null, layer: canvas(cv.width, cv.height), bg: null, bgKey: '' });
    const busy = p.src.busy ? p.src.busy(part.from, part.to) : part.from;
    const t = p.moment != null ? p.moment : Math.max(part.from, Math.min(part.to, busy));
    if (pv.at == null || Math.abs(t - pv.at) > 1) { pv.fork.seek(t); pv.at = t; }
    const view = root.ViewOpts;
    const v = (view && view.v) || { bg: true, dim: 80 };
    const sid = pv.fork.draw(t, pv.layer, view && view.show ? view.show() : undefined) || 0;
    const key = sid + '|' + !!v.bg + '|' + v.dim;
    if (key !== pv.bgKey) {
      pv.bgKey = key;
      backdrop(sid, cv.width, cv.height, v.bg, v.dim).then((c) => {
        if (panel !== p || pv.bgKey !== key) return;
        pv.bg = c;
        paint();
      }, () => {});
    }
    const paint = () => {
      g.fillStyle = '#000';
      g.fillRect(0, 0, cv.width, cv.height);
      if (pv.bg) g.drawImage(pv.bg, 0, 0);
      g.drawImage(pv.layer, 0, 0);
    };
    paint();
  }

  // A preset's size: the plan's estimate with a budget; for Best quality a measurement on this
  // PC, started 300 ms after the last change of what it depends on. null while it is measured.
  function sizeOf(id, pl, part) {
    const p = panel;
    if (presetOf(id).budget) return pl.est;
    const view = root.ViewOpts && root.ViewOpts.v ? JSON.stringify(root.ViewOpts.v) : '';
    const key = [pl.w, pl.h, pl.fps, Math.round(part.from), Math.round(part.to), view, skinChanges].join('|');
    if (p.sizes.has(key)) return p.sizes.get(key);
    if (p.meas && p.meas.key === key) return null;
    stopMeasure(p);
    const ctl = new AbortController();
    const m = { key, ctl, timer: null };
    p.meas = m;
    m.timer = setTimeout(() => {
      m.timer = null;
      measure(p.src, pl, part, p.opts, ctl.signal).then((mb) => mb, (e) => (ctl.signal.aborted ? null : pl.est)).then((mb) => {
        if (ctl.signal.aborted) return;
        p.sizes.set(key, mb);
        if (p.meas === m) p.meas = null;
        if (panel === p && p.step === 'choose') refresh();
      });
    }, 300);
    return null;
  }
  function stopMeasure(p) {
    if (!p || !p.meas) return;
    clearTimeout(p.meas.timer);
    p.meas.ctl.abort();
    p.meas = null;
  }

  function drawWork() {
    const p = panel;
    if (!p || p.step !== 'work') return;
    p.drawn = Date.now();
    const w = p.work;
    p.el.querySelector('[data-work-phase]').textContent = PHASES[w.phase] || PHASES.sound;
    p.el.querySelector('.rv-bar').style.setProperty('--v', Math.round(w.part * 100) + '%');
    let left = '';
    if (w.phase !== 'save') {
      left = Math.round(w.part * 100) + '%';
      if (w.part > 0.03) {
        const n = Math.max(1, Math.round((Date.now() - w.begun) / w.part * (1 - w.part) / 1000));
        left += ' · about ' + (n < 60 ? n + ' s' : Math.round(n / 60) + ' min') + ' left';
      }
    }
    p.el.querySelector('[data-work-left]').textContent = left;
  }

  function go() {
    const p = panel;
    if (running) return;
    stopMeasure(p);
    const ctl = new AbortController();
    running = ctl;
    p.step = 'work';
    p.work = { part: 0, phase: 'sound', begun: Date.now() };
    draw();
    const progress = (part, phase) => {
      if (panel !== p || p.step !== 'work') return;
      if (phase !== p.work.phase || part < p.work.part) p.work.begun = Date.now();
      p.work.part = part;
      p.work.phase = phase;
      if (phase === 'save' || Date.now() - p.drawn >= 250) drawWork();
    };
    // A run cancelled from the panel has already left it: what it ends with is not shown.
    const gone = () => running !== ctl && ctl.signal.aborted;
    Promise.resolve().then(() => make(p.src, p.preset, cur(), progress, ctl.signal)).then((v) => {
      if (gone()) return;
      if (running === ctl) running = null;
      if (panel !== p) return;
      p.step = 'done';
      p.done = v;
      draw();
    }, (e) => {
      if (gone()) return;
      if (running === ctl) running = null;
      if (panel !== p) return;
      if (e && e.name === 'AbortError') p.step = 'choose';
      else { p.step = 'error'; p.error = e && e.message ? e.message : String(e); }
      draw();
    });
  }

  function say(text, bad) { if (typeof root.__say === 'function') root.__say(text, bad); }

  function onClick(e) {
    const p = panel;
    if (!p) return;
    if (e.target === p.el) { if (!running) close(); return; }
    const b = e.target.closest('button');
    if (!b || b.disabled) return;
    const d = b.dataset;
    if (d.tab) { p.tab = d.tab; remember(); refresh(); return; }
    if (d.preset) { p.preset = d.preset; remember(); refresh(); return; }
    if (d.res) { p.opts.res = d.res; remember(); refresh(); return; }
    if (d.fps) { p.opts.fps = d.fps === 'auto' ? 'auto' : Number(d.fps); remember(); refresh(); return; }
    const act = d.act;
    if (act === 'close') close();
    else if (act === 'reset') { p.opts = { ...DEFAULTS }; p.clip = [0, 1]; p.moment = null; remember(); refresh(); }
    else if (act === 'go') go();
    else if (act === 'cancel') {
      if (!running) return;
      running.abort();
      running = null;
      // Back to the choices at once; the run settles (and drops its pieces) behind.
      if (p.step === 'work') { p.step = 'choose'; draw(); }
    }
    else if (act === 'view') { const host = p.host; close(); host.dispatchEvent(new root.CustomEvent('view:open', { bubbles: true })); }
    else if (act === 'refind') {
      const o = p.src.o;
      close();
      const sr = root.__spectateReplay;
      if (o && sr && typeof sr.openOsr === 'function') {
        sr.openOsr(o.bytes, { name: o.name, savedId: o.savedId, key: o.key, clip: o.part, whole: o.whole, uid: o.uid, video: true });
      }
    } else if (act === 'copy' || act === 'reveal') {
      Promise.resolve().then(() => env.invoke(act === 'copy' ? 'copy_video' : 'reveal_video', { path: p.done.path }))
        .then(() => { if (act === 'copy') say('Copied: paste it in Discord with Ctrl+V'); }, (err) => say(err && err.message ? err.message : String(err), true));
    }
  }

  function onInput(e) {
    const p = panel;
    if (!p) return;
    const t = e.target;
    if (t.dataset.chk && e.type === 'change') { p.opts[t.dataset.chk] = t.checked; p.moment = null; remember(); refresh(); return; }
    if (t.dataset.range && e.type === 'input') {
      const v = Number(t.value) / 1000;
      if (t.dataset.range === 'from') p.clip[0] = Math.min(v, p.clip[1] - 0.01);
      else p.clip[1] = Math.max(v, p.clip[0] + 0.01);
      p.clip[0] = Math.max(0, p.clip[0]);
      p.clip[1] = Math.min(1, p.clip[1]);
      const s = partOf();
      p.moment = t.dataset.range === 'from' ? s.from : s.to;
      refresh();
    }
  }

  function onKey(e) {
    const p = panel;
    if (!p || !e.target.dataset || !e.target.dataset.tab || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return;
    p.tab = p.tab === 'size' ? 'video' : 'size';
    remember();
    refresh();
    const b = p.el.querySelector('[data-tab="' + p.tab + '"]');
    if (b) b.focus();
  }

  // Sound longer than CHUNK frames (60 s) is rendered a chunk at a time and handed on as it is
  // made, so a long part never holds all its samples (30 minutes would be 690 MB). A chunk is a
  // whole number of the encoder's 9600-frame blocks and of the renderer's 128-frame quanta; its
  // context starts PREROLL frames early so the filters run into it as they would in one render.
  const QUANTUM = 128, BLOCK = 9600;
  let CHUNK = 2880000;
  const PREROLL = 1024;

  // The video's sound: the source's own mix rendered offline, then its hitsounds added by hand.
  // Up to CHUNK frames: one buffer. Longer: { length, sampleRate, numberOfChannels, chunks() },
  // chunks() yielding the buffers of CHUNK frames in turn, rendered only when asked for.
  async function mix(src, from, secs, tell, signal) {
    // Progress reports are where a long mix or stretch hears Cancel.
    const say = (x) => { if (signal && signal.aborted) throw cancelled(); if (tell) tell(x); };
    const n = frames(secs);
    const OAC = env.OfflineAudioContext || root.OfflineAudioContext;
    const view = root.ViewOpts;
    const vols = view && typeof view.volumes === 'function' ? view.volumes() : { music: 0.45, hits: 0.6 };
    if (n <= CHUNK) {
      const ctx = new OAC(2, n, RATE);
      const hits = (await abortable(src.mix(ctx, from, secs, vols, (x) => say(0.6 * x)), signal)) || [];
      const buf = await abortable(render(ctx, n, (i) => { if (tell) tell(0.6 + 0.025 * i); }, signal), signal);
      if (hits.length && vols.hits > 0 && env.hitBufs) {
        const lookup = await abortable(env.hitBufs(ctx), signal);
        await addHits(buf, lookup, hits, vols.hits, (x) => say(0.85 + 0.15 * x));
      }
      say(1);
      return buf;
    }
    // The songs are decoded (and stretched) once, by a small context of the same rate; the
    // source lays them into a recorder that each chunk's context is built from.
    const real = new OAC(2, QUANTUM, RATE);
    const rec = recorder(real);
    const hits = (await abortable(src.mix(rec, from, secs, vols, (x) => say(0.6 * x)), signal)) || [];
    const lookup = hits.length && vols.hits > 0 && env.hitBufs ? await abortable(env.hitBufs(real), signal) : null;
    say(0.6);
    const edges = chunkEdges(n, CHUNK, rec.spans()), count = edges.length - 1;
    return {
      length: n, sampleRate: RATE, numberOfChannels: 2,
      async *chunks() {
        for (let k = 0; k < count; k++) {
          say(0.6 + 0.4 * k / count);
          const at = edges[k], len = edges[k + 1] - at, pre = Math.min(PREROLL, at);
          const ctx = new OAC(2, pre + len, RATE);
          rec.replay(ctx, (at - pre) / RATE);
          const out = await abortable(render(ctx, pre + len, (i) => { if (tell) tell(0.6 + 0.4 * (k + i / 10) / count); }, signal), signal);
          const chans = [0, 1].map((c) => out.getChannelData(Math.min(c, out.numberOfChannels - 1)).subarray(pre, pre + len));
          const part = { length: len, sampleRate: RATE, numberOfChannels: 2, getChannelData: (c) => chans[c] };
          if (lookup) await addHits(part, lookup, hits, vols.hits, null, at, n);
          if (signal && signal.aborted) throw cancelled();
          yield part;
        }
        say(1);
      },
    };
  }
  // The chunks' edges in frames: every `size` frames, except that an edge (with its pre-roll)
  // never falls where a song's speed is automated (a failed play's slowdown, a few seconds): the
  // renderer's own sum of a changing speed is not one a chunk could start from. Edges stay on
  // whole blocks and quanta; a chunk grows to at most twice its size for it.
  const EDGE = 38400;
  function chunkEdges(n, size, spans) {
    const edges = [0];
    let at = 0;
    while (at < n) {
      let next = at + size;
      for (let moved = true; moved && next < n;) {
        moved = false;
        for (const [a, b] of spans) {
          if (next - PREROLL > b * RATE || next < a * RATE) continue;
          const later = Math.ceil((b * RATE + PREROLL + 1) / EDGE) * EDGE;
          if (later - at > 2 * size) continue;
          next = later;
          moved = true;
        }
      }
      at = Math.min(n, next);
      edges.push(at);
    }
    return edges;
  }
  // Renders an offline context of n frames, pausing at each tenth (on a quantum's edge) to report
  // it; once cancelled it stays paused and its rendering is dropped.
  function render(ctx, n, tenth, signal) {
    const seen = new Set();
    for (let i = 1; i <= 9; i++) {
      const at = Math.floor(n * i / 10 / QUANTUM) * QUANTUM;
      if (at <= 0 || at >= n || seen.has(at)) continue;
      seen.add(at);
      ctx.suspend(at / RATE).then(() => {
        if (signal && signal.aborted) return;
        tenth(i);
        ctx.resume();
      });
    }
    return ctx.startRendering();
  }

  // Stands in for an offline context while a source lays a long sound into it: it keeps the
  // nodes, their links, their values and automation, and their starts and stops; replay(ctx, t0)
  // builds the same into a chunk's context whose time 0 is t0 s into the sound. Values and
  // automation before t0 become the value they reach at t0; a buffer playing by then starts at
  // once from where it stands (its playback rate taken once a quantum, as the renderer does).
  function recorder(real) {
    const nodes = [], dest = { destination: true };
    // A value assigned counts as the renderer's own event at time 0; one never assigned is not
    // replayed (the renderer runs a parameter with and without that event differently).
    const param = (init) => {
      let value = init;
      const p = { events: [], assigned: false };
      Object.defineProperty(p, 'value', { get: () => value, set: (v) => { value = v; p.assigned = true; }, enumerable: true });
      p.setValueAtTime = (v, t) => { p.events.push(['set', v, t]); return p; };
      p.linearRampToValueAtTime = (v, t) => { p.events.push(['lin', v, t]); return p; };
      p.exponentialRampToValueAtTime = (v, t) => { p.events.push(['exp', v, t]); return p; };
      return p;
    };
    const node = (kind, params, more) => {
      const nd = { kind, params: Object.keys(params), outs: [], ...params, ...more };
      nd.connect = (to) => { nd.outs.push(to); return to; };
      nodes.push(nd);
      return nd;
    };
    return {
      sampleRate: real.sampleRate, destination: dest,
      // Where a buffer's playback rate is automated (seconds): a chunk's edge is kept out of it.
      spans: () => nodes.filter((nd) => nd.kind === 'source' && nd.playbackRate.events.length)
        .map((nd) => [Math.min(...nd.playbackRate.events.map((e) => e[2])), Math.max(...nd.playbackRate.events.map((e) => e[2]))]),
      decodeAudioData: (bytes) => real.decodeAudioData(bytes),
      createBuffer: (c, len, rate) => real.createBuffer(c, len, rate),
      createGain: () => node('gain', { gain: param(1) }),
      createBiquadFilter: () => node('filter', { frequency: param(350), Q: param(1), gain: param(0), detune: param(0) }, { type: 'lowpass' }),
      createBufferSource() {
        const nd = node('source', { playbackRate: param(1), detune: param(0) }, { buffer: null, when: null, offset: 0, end: Infinity });
        nd.start = (when = 0, offset = 0) => { nd.when = when; nd.offset = offset; };
        nd.stop = (when = 0) => { nd.end = when; };
        return nd;
      },
      replay(ctx, t0) {
        const made = new Map();
        for (const nd of nodes) {
          let r = null;
          if (nd.kind === 'gain') r = ctx.createGain();
          else if (nd.kind === 'filter') { r = ctx.createBiquadFilter(); r.type = nd.type; }
          else if (nd.buffer && nd.when != null && nd.end > t0) { r = ctx.createBufferSource(); r.buffer = nd.buffer; }
          if (r) for (const k of nd.params) replayParam(r[k], nd[k], t0);
          made.set(nd, r);
        }
        for (const nd of nodes) {
          const r = made.get(nd);
          if (!r) continue;
          for (const to of nd.outs) {
            const d = to === dest ? ctx.destination : made.get(to);
            if (d) r.connect(d);
          }
          if (nd.kind !== 'source') continue;
          if (nd.when >= t0) r.start(nd.when - t0, nd.offset);
          else r.start(0, nd.offset + played(nd.playbackRate, nd.when, t0));
          if (nd.end < Infinity) r.stop(nd.end - t0);
        }
      },
    };
  }
  // A parameter's value at time t of its timeline (set values hold, ramps run from the event
  // before them).
  function valueAt(p, t) {
    let v = p.value, from = 0;
    for (const [kind, x, at] of p.events) {
      if (at <= t) { v = x; from = at; continue; }
      if (kind === 'lin') return v + (x - v) * (t - from) / (at - from);
      if (kind === 'exp') return v * Math.pow(x / v, (t - from) / (at - from));
      return v;
    }
    return v;
  }
  function replayParam(real, p, t0) {
    if (!real || !p) return;
    if (p.assigned) real.value = p.value;
    if (t0 > 0 && p.events.some((e) => e[2] <= t0)) real.setValueAtTime(valueAt(p, t0), 0);
    for (const [kind, v, at] of p.events) {
      if (t0 > 0 && at <= t0) continue;
      if (kind === 'set') real.setValueAtTime(v, at - t0);
      else if (kind === 'lin') real.linearRampToValueAtTime(v, at - t0);
      else real.exponentialRampToValueAtTime(v, at - t0);
    }
  }
  // Buffer seconds a source started at `when` has played by t0: its rate is read at each
  // quantum's first frame and holds for the quantum.
  function played(rate, when, t0) {
    if (!rate.events.length) return rate.value * (t0 - when);
    const end = Math.round(t0 * RATE);
    let f = when * RATE, sum = 0;
    while (f < end) {
      const q = Math.floor(f / QUANTUM) * QUANTUM;
      const next = Math.min(end, q + QUANTUM);
      sum += valueAt(rate, q / RATE) * (next - f);
      f = next;
    }
    return sum / RATE;
  }

  // A replay file's song laid into the offline context at the play's speed: DT and HT keep the
  // pitch through the stretch, NC and DC change it with the playback rate; a failed play slows to
  // a stop. Returns the hitsounds to add.
  async function mixOsr(o, ctx, from, secs, vols, tell) {
    const say = tell || (() => {});
    const p = o.player;
    const rate = p.rate || 1;
    const start = p.m0 + (p.lo + from) * rate;
    const hits = vols.hits > 0 ? osrHits(p, start, secs) : [];
    if (!(vols.music > 0)) return hits;
    const bytes = await songBytes(o);
    say(0.1);
    if (!bytes) return hits;
    let song;
    try { song = await ctx.decodeAudioData(bytes.slice().buffer); } catch { return hits; }
    say(0.3);
    const lp = ctx.createBiquadFilter();
    lp.type = 'lowpass';
    lp.frequency.value = 22000;
    const gain = ctx.createGain();
    gain.gain.value = vols.music;
    lp.connect(gain);
    gain.connect(ctx.destination);
    const node = ctx.createBufferSource();
    const mods = (o.r && o.r.modsText) || '';
    const keep = rate !== 1 && !pitchMods(mods);
    const sr = song.sampleRate;
    let rateNow = 1;
    if (keep) {
      const lead = start < 0 ? -start / rate / 1000 : 0;
      const s0 = Math.max(0, Math.round(start / 1000 * sr));
      const take = Math.max(0, Math.round((secs - lead) * rate * sr));
      const chans = [];
      for (let c = 0; c < song.numberOfChannels; c++) chans.push(song.getChannelData(c));
      const out = await stretch(chans, s0, take, rate, (x) => say(0.3 + 0.7 * x));
      const len = Math.max(1, out[0] ? out[0].length : 1);
      const b = ctx.createBuffer(chans.length, len, sr);
      out.forEach((ch, c) => b.copyToChannel(ch, c));
      node.buffer = b;
      // Assigned although it is the default: a rate set once runs its later slowdown the same
      // way however the sound is cut into chunks.
      node.playbackRate.value = 1;
      node.connect(lp);
      node.start(lead);
    } else {
      node.buffer = song;
      node.playbackRate.value = rate;
      rateNow = rate;
      node.connect(lp);
      if (start >= 0) node.start(0, start / 1000);
      else node.start(-start / rate / 1000);
    }
    say(1);
    const meta = p.metas && p.metas[p.id];
    const fail = meta && meta.fail;
    if (fail && Number.isFinite(fail.at)) {
      const fs = (fail.at - p.m0 - p.lo - from) / 1000, fd = (fail.ms || 0) / 1000;
      if (fs < secs && fd > 0) {
        const t0 = Math.max(0, fs);
        node.playbackRate.setValueAtTime(rateNow, t0);
        node.playbackRate.linearRampToValueAtTime(0.0001, t0 + fd);
        lp.frequency.setValueAtTime(22000, t0);
        lp.frequency.exponentialRampToValueAtTime(300, t0 + fd);
        gain.gain.setValueAtTime(vols.music, t0);
        gain.gain.linearRampToValueAtTime(vols.music / 2, t0 + 0.05);
        gain.gain.setValueAtTime(vols.music / 2, t0 + fd);
        gain.gain.linearRampToValueAtTime(0, t0 + fd + 0.05);
      }
    }
    return hits;
  }
  env.mix = mix;

  // The frame count of a sound buffer for a video of secs seconds.
  // Whole samples in secs, a float's last-digit noise aside (3606 / 30 × 48000 is 5769600).
  function frames(secs) { return Math.max(1, Math.ceil(secs * RATE - 1e-6)); }

  function sizeText(mb) {
    const mib = mb * 1000000 / 1048576;
    if (mib >= 1000) return (mib / 1024).toFixed(1) + ' GB';
    if (mib < 10) return mib.toFixed(1) + ' MB';
    return Math.round(mib) + ' MB';
  }
  function clock(ms) {
    const s = Math.max(0, Math.round(ms / 1000));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  const api = {
    get busy() { return !!running; },
    get shown() { return !!panel; },
    get opts() { return panel ? cur() : null; },
    open, close, refresh,
    PRESETS, DEFAULTS, RES,
    make, osrSource, recSource, plan, span, pickCodec, uploader, stretch, lineOf, addHits, namesOf, sizeText, clock,
    set piece(n) { PIECE = n > 0 ? n : 4 << 20; },
  };
  if (typeof module !== 'undefined' && module.exports) {
    module.exports = Object.assign(api, {
      internals: { env, mix, recorder, tailOf, frameCount, soundFrames, valueAt, played, chunkEdges, set chunk(n) { CHUNK = n > 0 ? Math.max(1, Math.round(n / 38400)) * 38400 : 2880000; }, get chunk() { return CHUNK; }, spsRate, avccSps, frameRateSeen, soundCodec, budgetLoop, NO_SOUND, NO_FIT, resetProbe: () => { rateSeen = null; delays.clear(); }, adtsOf, delayIn, probeBurst, aacDelay, PROBE_AT, set probeMs(n) { PROBE_MS = n; }, get probeMs() { return PROBE_MS; }, mixOsr, songOf, hitBufs, osrHits, playerOf, mapOf, osrFork, measure, songBytes, rateOf, whole, painter, backdrop, overlay, cover, covers, picture, encodeSound, packetLength, encoderFor, frameAt, sampleOf, measureStarts, measureEstimate, newId, retryRate, comboBreaks, frames, nextTask, QP, BLUR, TIMESCALE, TOO_BIG, NO_ENCODER },
    });
  } else if (root.__APP__ && root.CursorView && root.OsrPlay && root.Mp4Mux) {
    // Without the page interface, the drawing and the writer there is nothing a video can be made with.
    root.__replayVideo = api;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
