// Mp4Mux: writes replay videos as MP4 files (one H.264 or VP9 video track, at most one AAC or
// Opus sound track) while they are being encoded. The media leave as pieces the moment a
// half-second chunk is complete, so only the sample index stays in memory and a video may grow
// past 4 GB (64-bit chunk offsets then). The head (ftyp, moov, the mdat header) is made at the
// end and goes in front of every piece, so players can start before they have the whole file.
//
// Mp4Mux.writer(video, audio) -> { add(sample) -> pieces, end() -> pieces, head() -> bytes, media }
// Mp4Mux.layout(video, audio) -> { size, pieces: [head, ...sample bytes in file order] }
// Mp4Mux.build(video, audio)  -> Uint8Array of the whole file
//   video: { codec: 'avc1'|'vp09', width, height, timescale, description?, samples? }
//     sample: { data: Uint8Array, pts, dur, key } in decoding order, times in the timescale
//   audio: { codec: 'mp4a'|'Opus', sampleRate, channels, bitrate?, description?, skip?, length?,
//            samples: [{ data, dur }] } (dur in samples of sampleRate)
//     skip: the AAC encoder's priming, in samples: an edit list starts the sound after it, so
//     its first real sample plays with the first picture (Opus names its own in dOps).
//     length: the samples fed to the AAC encoder: the edit list ends the sound there, before
//     the silence that fills its last packet.
(function (root) {
  'use strict';

  const U32 = 0x100000000;
  const MAX32 = 0xFFFFFFFF;
  const MATRIX = [0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000];

  // A growable big-endian byte sink: box bodies and index tables of any length are written
  // one number at a time, never through argument lists.
  class Out {
    constructor(n) { this.b = new Uint8Array(n || 64); this.n = 0; }
    room(k) {
      if (this.n + k <= this.b.length) return;
      let len = this.b.length * 2;
      while (len < this.n + k) len *= 2;
      const nb = new Uint8Array(len);
      nb.set(this.b.subarray(0, this.n));
      this.b = nb;
    }
    u8(v) { this.room(1); this.b[this.n++] = v & 0xFF; return this; }
    u16(v) { this.room(2); this.b[this.n++] = (v >>> 8) & 0xFF; this.b[this.n++] = v & 0xFF; return this; }
    u24(v) { this.u8(v >>> 16); return this.u16(v & 0xFFFF); }
    u32(v) {
      this.room(4);
      v = v >>> 0;
      this.b[this.n++] = v >>> 24; this.b[this.n++] = (v >>> 16) & 0xFF;
      this.b[this.n++] = (v >>> 8) & 0xFF; this.b[this.n++] = v & 0xFF;
      return this;
    }
    u64(v) { this.u32(Math.floor(v / U32)); return this.u32(v % U32); }
    zeros(k) { this.room(k); this.b.fill(0, this.n, this.n + k); this.n += k; return this; }
    text(s) { for (let i = 0; i < s.length; i++) this.u8(s.charCodeAt(i)); return this; }
    bytes(a) { if (a && a.length) { this.room(a.length); this.b.set(a, this.n); this.n += a.length; } return this; }
    done() { return this.b.subarray(0, this.n); }
  }

  function box(type, ...parts) { return boxOf(type, parts); }
  function boxOf(type, parts) {
    const o = new Out(8);
    let len = 8;
    for (const p of parts) len += p.length;
    o.u32(len).text(type);
    for (const p of parts) o.bytes(p);
    return o.done();
  }
  function full(type, version, flags, body) {
    const o = new Out(4 + body.length);
    o.u8(version).u24(flags).bytes(body);
    return box(type, o.done());
  }
  function fields(fn) { const o = new Out(); fn(o); return o.done(); }

  function ftyp(codec) {
    return box('ftyp', fields((o) => o.text('isom').u32(0x200).text('isom').text('iso2')
      .text(codec === 'avc1' ? 'avc1' : 'iso6').text('mp41')));
  }
  function mvhd(ms, nextId) {
    return full('mvhd', 0, 0, fields((o) => {
      o.u32(0).u32(0).u32(1000).u32(ms).u32(0x00010000).u16(0x0100).u16(0).u32(0).u32(0);
      for (const m of MATRIX) o.u32(m);
      o.zeros(24).u32(nextId);
    }));
  }
  function tkhd(id, ms, volume, w, h) {
    return full('tkhd', 0, 3, fields((o) => {
      o.u32(0).u32(0).u32(id).u32(0).u32(ms).u32(0).u32(0).u16(0).u16(0).u16(volume).u16(0);
      for (const m of MATRIX) o.u32(m);
      o.u32(w * 65536).u32(h * 65536);
    }));
  }
  function mdhd(scale, len) {
    return full('mdhd', 0, 0, fields((o) => o.u32(0).u32(0).u32(scale).u32(len).u16(0x55C4).u16(0)));
  }
  function hdlr(kind, name) {
    return full('hdlr', 0, 0, fields((o) => o.u32(0).text(kind).zeros(12).text(name).u8(0)));
  }
  function dinf() {
    return box('dinf', full('dref', 0, 0, fields((o) => o.u32(1).bytes(full('url ', 0, 1, new Uint8Array(0))))));
  }

  // Runs of equal consecutive values, as stts and ctts want them.
  function runs(values, n) {
    const o = new Out(8 + n);
    let count = 0, entries = 0, last = 0;
    const body = new Out();
    for (let i = 0; i < n; i++) {
      const v = values[i];
      if (count && v === last) { count++; continue; }
      if (count) { body.u32(count).u32(last); entries++; }
      last = v; count = 1;
    }
    if (count) { body.u32(count).u32(last); entries++; }
    o.u32(entries).bytes(body.done());
    return o.done();
  }
  function stsc(chunks) {
    const body = new Out();
    let entries = 0, last = -1;
    for (let i = 0; i < chunks.length; i++) {
      if (chunks[i].count === last) continue;
      last = chunks[i].count;
      body.u32(i + 1).u32(last).u32(1);
      entries++;
    }
    return full('stsc', 0, 0, fields((o) => o.u32(entries).bytes(body.done())));
  }
  function stsz(sizes) {
    return full('stsz', 0, 0, fields((o) => {
      o.u32(0).u32(sizes.length);
      for (let i = 0; i < sizes.length; i++) o.u32(sizes[i]);
    }));
  }
  function offsets(chunks, base, large) {
    return full(large ? 'co64' : 'stco', 0, 0, fields((o) => {
      o.u32(chunks.length);
      for (const c of chunks) large ? o.u64(base + c.pos) : o.u32(base + c.pos);
    }));
  }
  function visual(video) {
    const entry = fields((o) => {
      o.zeros(6).u16(1).u16(0).u16(0).zeros(12).u16(video.width).u16(video.height)
        .u32(0x00480000).u32(0x00480000).u32(0).u16(1)
        .u8(10).text('Mireloquin').zeros(21).u16(0x0018).u16(0xFFFF);
    });
    const child = video.codec === 'avc1'
      ? box('avcC', toBytes(video.description))
      : full('vpcC', 1, 0, fields((o) => o.u8(0).u8(31).u8(0x82).u8(1).u8(1).u8(1).u16(0)));
    return box(video.codec === 'avc1' ? 'avc1' : 'vp09', entry, child);
  }
  function descriptor(tag, payload) {
    const n = payload.length;
    return fields((o) => o.u8(tag).u8(0x80 | ((n >>> 21) & 0x7F)).u8(0x80 | ((n >>> 14) & 0x7F))
      .u8(0x80 | ((n >>> 7) & 0x7F)).u8(n & 0x7F).bytes(payload));
  }
  function opusSkip(desc) {
    const d = toBytes(desc);
    return d.length >= 19 ? d[10] | (d[11] << 8) : 312;
  }
  function sound(audio) {
    const entry = fields((o) => o.zeros(6).u16(1).u32(0).u32(0).u16(audio.channels).u16(16).u16(0).u16(0)
      .u32(audio.sampleRate * 65536));
    let child;
    if (audio.codec === 'mp4a') {
      const rate = audio.bitrate || 128000;
      const dsi = descriptor(5, toBytes(audio.description));
      const dec = descriptor(4, fields((o) => o.u8(0x40).u8(0x15).u24(0).u32(rate).u32(rate).bytes(dsi)));
      const es = descriptor(3, fields((o) => o.u16(2).u8(0).bytes(dec).bytes(descriptor(6, Uint8Array.of(2)))));
      child = full('esds', 0, 0, es);
    } else {
      child = box('dOps', fields((o) => o.u8(0).u8(audio.channels).u16(opusSkip(audio.description))
        .u32(audio.sampleRate).u16(0).u8(0)));
    }
    return box(audio.codec === 'mp4a' ? 'mp4a' : 'Opus', entry, child);
  }
  function toBytes(d) {
    if (!d) return new Uint8Array(0);
    if (d instanceof Uint8Array) return d;
    if (ArrayBuffer.isView(d)) return new Uint8Array(d.buffer, d.byteOffset, d.byteLength);
    return new Uint8Array(d);
  }

  function writer(video, audio) {
    const scale = video.timescale;
    const asamples = audio ? audio.samples : [];
    const skip = audio && audio.codec === 'mp4a' && audio.skip > 0 ? Math.round(audio.skip) : 0;
    const fed = audio && audio.codec === 'mp4a' && audio.length > 0 ? Math.round(audio.length) : 0;
    const sizes = [], pts = [], durs = [], keys = [], dts = [];
    const chunks = [[], []];
    let waiting = [], waitFirst = 0, waitBytes = 0;
    let vsum = 0, edge = 0.5, ai = 0, atime = 0;
    const w = { media: 0 };

    function flush(out) {
      if (waiting.length) {
        chunks[0].push({ first: waitFirst, count: waiting.length, bytes: waitBytes, pos: w.media });
        for (const d of waiting) out.push(d);
        w.media += waitBytes;
        waitFirst += waiting.length;
        waiting = []; waitBytes = 0;
      }
      if (audio) {
        const first = ai;
        let bytes = 0;
        while (ai < asamples.length && (atime - skip) / audio.sampleRate < edge) {
          const s = asamples[ai++];
          out.push(s.data);
          bytes += s.data.length;
          atime += s.dur;
        }
        if (ai > first) {
          chunks[1].push({ first, count: ai - first, bytes, pos: w.media });
          w.media += bytes;
        }
      }
      edge += 0.5;
    }

    w.add = function (s) {
      const out = [];
      while (vsum / scale >= edge) flush(out);
      sizes.push(s.data.length); pts.push(s.pts); durs.push(s.dur); keys.push(!!s.key); dts.push(vsum);
      vsum += s.dur;
      waiting.push(s.data);
      waitBytes += s.data.length;
      return out;
    };
    w.end = function () {
      const out = [];
      while (waiting.length || (audio && ai < asamples.length)) flush(out);
      return out;
    };
    w.head = function () {
      const n = sizes.length;
      let shift = 0;
      for (let i = 0; i < n; i++) if (dts[i] - pts[i] > shift) shift = dts[i] - pts[i];
      const comp = new Array(n);
      let reordered = false, allKeys = true;
      for (let i = 0; i < n; i++) {
        comp[i] = pts[i] + shift - dts[i];
        if (comp[i] !== 0) reordered = true;
        if (!keys[i]) allKeys = false;
      }
      const vms = Math.round(vsum * 1000 / scale);
      let alen = 0;
      for (const s of asamples) alen += s.dur;
      // The sound as heard: its priming is cut by the edit list.
      const shown = Math.min(Math.max(0, alen - skip), fed > 0 ? fed : Infinity);
      const ams = audio ? Math.round(shown * 1000 / audio.sampleRate) : 0;
      const ms = audio ? Math.max(vms, ams) : vms;
      const adurs = new Array(asamples.length), asizes = new Array(asamples.length);
      for (let i = 0; i < asamples.length; i++) { adurs[i] = asamples[i].dur; asizes[i] = asamples[i].data.length; }

      const moov = (base, large) => {
        const vstbl = [full('stsd', 0, 0, fields((o) => o.u32(1).bytes(visual(video)))),
          full('stts', 0, 0, runs(durs, n))];
        if (reordered) vstbl.push(full('ctts', 0, 0, runs(comp, n)));
        if (!allKeys) {
          vstbl.push(full('stss', 0, 0, fields((o) => {
            let k = 0;
            for (let i = 0; i < n; i++) if (keys[i]) k++;
            o.u32(k);
            for (let i = 0; i < n; i++) if (keys[i]) o.u32(i + 1);
          })));
        }
        vstbl.push(stsc(chunks[0]), stsz(sizes), offsets(chunks[0], base, large));
        const vtrak = [tkhd(1, vms, 0, video.width, video.height)];
        if (shift !== 0) {
          vtrak.push(box('edts', full('elst', 0, 0, fields((o) => o.u32(1).u32(vms).u32(shift).u16(1).u16(0)))));
        }
        vtrak.push(box('mdia', mdhd(scale, vsum), hdlr('vide', 'Mireloquin video'),
          box('minf', full('vmhd', 0, 1, new Uint8Array(8)), dinf(), boxOf('stbl', vstbl))));
        const parts = [mvhd(ms, audio ? 3 : 2), boxOf('trak', vtrak)];
        if (audio) {
          const astbl = box('stbl', full('stsd', 0, 0, fields((o) => o.u32(1).bytes(sound(audio)))),
            full('stts', 0, 0, runs(adurs, adurs.length)), stsc(chunks[1]), stsz(asizes),
            offsets(chunks[1], base, large));
          const atrak = [tkhd(2, ams, 0x0100, 0, 0)];
          if (skip || shown < alen) atrak.push(box('edts', full('elst', 0, 0, fields((o) => o.u32(1).u32(ams).u32(skip).u16(1).u16(0)))));
          atrak.push(box('mdia', mdhd(audio.sampleRate, alen), hdlr('soun', 'Mireloquin sound'),
              box('minf', full('smhd', 0, 0, new Uint8Array(4)), dinf(), astbl)));
          parts.push(boxOf('trak', atrak));
        }
        return boxOf('moov', parts);
      };

      const ft = ftyp(video.codec);
      const large = ft.length + moov(0, false).length + 8 + w.media > MAX32;
      const mdat = large
        ? fields((o) => o.u32(1).text('mdat').u64(16 + w.media))
        : fields((o) => o.u32(8 + w.media).text('mdat'));
      const base = ft.length + moov(0, large).length + mdat.length;
      const mv = moov(base, large);
      const head = new Uint8Array(base);
      head.set(ft, 0); head.set(mv, ft.length); head.set(mdat, ft.length + mv.length);
      return head;
    };
    return w;
  }

  function layout(video, audio) {
    const w = writer(video, audio);
    const media = [];
    for (const s of video.samples || []) for (const p of w.add(s)) media.push(p);
    for (const p of w.end()) media.push(p);
    const head = w.head();
    const pieces = [head];
    for (const p of media) pieces.push(p);
    return { size: head.length + w.media, pieces };
  }

  function build(video, audio) {
    const { size, pieces } = layout(video, audio);
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of pieces) { out.set(p, at); at += p.length; }
    return out;
  }

  const Mp4Mux = { writer, layout, build };
  if (typeof module !== 'undefined' && module.exports) module.exports = Mp4Mux;
  else root.Mp4Mux = Mp4Mux;
})(typeof globalThis !== 'undefined' ? globalThis : this);
