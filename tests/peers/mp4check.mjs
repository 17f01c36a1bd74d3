// Parses an initialization segment and the media segments that follow it with
// the npm mp4box parser, which shares no code with our muxer, and prints what
// it found as one JSON object: the track of the initialization segment and,
// per media segment, its top-level boxes, the decode times of its fragments
// and their sample counts.
// usage: node mp4check.mjs <init file> <media segment file>...
import { readFileSync } from 'node:fs';
import { createFile } from 'mp4box';

const [initPath, ...segmentPaths] = process.argv.slice(2);
if (!initPath) {
  console.error('usage: node mp4check.mjs <init file> <media segment file>...');
  process.exit(2);
}

function asBuffer(bytes, fileStart) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  buffer.fileStart = fileStart;
  return buffer;
}

try {
  const file = createFile();
  let info = null;
  file.onReady = (i) => { info = i; };
  file.onError = (e) => { throw new Error(String(e)); };

  const ranges = [];
  let offset = 0;
  for (const path of [initPath, ...segmentPaths]) {
    const bytes = readFileSync(path);
    ranges.push({ start: offset, end: offset + bytes.length });
    file.appendBuffer(asBuffer(bytes, offset));
    offset += bytes.length;
  }
  file.flush();

  const parts = ranges.map(() => ({ boxes: [], baseMediaDecodeTimes: [], sampleCounts: [] }));
  for (const box of file.boxes) {
    const index = ranges.findIndex((r) => box.start >= r.start && box.start < r.end);
    if (index < 0)
      continue;
    const part = parts[index];
    part.boxes.push(box.type);
    if (box.type === 'moof') {
      for (const traf of box.trafs ?? []) {
        if (traf.tfdt)
          part.baseMediaDecodeTimes.push(Number(traf.tfdt.baseMediaDecodeTime));
        for (const trun of traf.truns ?? [])
          part.sampleCounts.push(trun.sample_count);
      }
    }
  }

  const track = info?.tracks?.[0];
  console.log(JSON.stringify({
    ready: info !== null,
    fragmented: info?.isFragmented ?? false,
    brands: info?.brands ?? [],
    trackCount: info?.tracks?.length ?? 0,
    codec: track?.codec ?? null,
    timescale: track?.timescale ?? null,
    sampleRate: track?.audio?.sample_rate ?? null,
    channelCount: track?.audio?.channel_count ?? null,
    initBoxes: parts[0].boxes,
    segments: parts.slice(1),
  }));
} catch (e) {
  console.error(String(e?.stack ?? e));
  process.exit(2);
}
