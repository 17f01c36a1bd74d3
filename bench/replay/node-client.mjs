// The npm socket.io-client emitting the same chunks as the replay bench:
//   node node-client.mjs <peers dir> <server url> <count> <bytes>
// Prints "elapsed_ms <ms>" once every chunk is acknowledged, or exits with
// status 3 when socket.io-client is not installed in the peers folder.
import { createRequire } from 'node:module';
import path from 'node:path';

const [peersDir, url, countText, sizeText] = process.argv.slice(2);
const count = Number(countText);
const size = Number(sizeText);

let io;
try {
  io = createRequire(path.join(peersDir, 'package.json'))('socket.io-client').io;
} catch {
  console.log('unavailable socket.io-client');
  process.exit(3);
}

// The same bytes as the C++ side: (i * 31 + n * 7) & 0xff.
const chunkAudio = n => {
  const b = Buffer.allocUnsafe(size);
  for (let i = 0; i < size; i += 1) b[i] = (i * 31 + n * 7) & 0xff;
  return b;
};
const chunks = Array.from({ length: count }, (_, n) => chunkAudio(n));

const socket = io(url, { transports: ['websocket'], reconnection: false, auth: { token: 'bench' } });
socket.on('connect_error', e => { console.error(`connect_error ${e.message}`); process.exit(1); });
socket.on('connect', () => {
  let acked = 0;
  const start = process.hrtime.bigint();
  socket.on('ack', () => {
    acked += 1;
    if (acked === count) {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      console.log(`elapsed_ms ${ms}`);
      socket.close();
      process.exit(0);
    }
  });
  for (let n = 0; n < count; n += 1) {
    socket.emit('audio_chunk', {
      recording_id: 'rec-bench', chunk_num: n, segment_number: 0, duration_ms: 1000,
      mime_type: 'audio/mp4', audio: chunks[n],
    });
  }
});
