// The npm socket.io-client emitting the same chunks as the replay bench:
//   node node-client.mjs <peers dir> <server url> <count> <bytes> [<db file> <hex key> <journal mode> <synchronous> <secure delete> <wal autocheckpoint> <journal size limit>]
// With a database it is the fair peer of the durable sender: every chunk is
// stored with better-sqlite3-multiple-ciphers (SQLCipher 4 mode, raw key)
// using the chunk queue's own schema and statements before it is sent, and
// deleted when its ack comes, batched as the C++ sender batches them: at the
// end of the turn when by then no other sent chunk awaits its ack, otherwise
// once 256 acks wait or 500 ms after the first of them, in one transaction. The journal
// mode, sync level, secure delete and log bounds are the ones the C++ queue runs with.
// Without a database the chunks are only sent.
// Prints "elapsed_ms <ms>" once every chunk is acknowledged (and deleted),
// or exits with status 3 when a package is not installed in the peers folder.
import { createRequire } from 'node:module';
import path from 'node:path';

const [peersDir, url, countText, sizeText, file, hexKey, journalMode, synchronous, secureDelete, autoCheckpoint, sizeLimit] =
  process.argv.slice(2);
const count = Number(countText);
const size = Number(sizeText);
const durable = file !== undefined;

let io;
let Database;
try {
  const require = createRequire(path.join(peersDir, 'package.json'));
  io = require('socket.io-client').io;
  if (durable) Database = require('better-sqlite3-multiple-ciphers');
} catch {
  console.log('unavailable socket.io-client or better-sqlite3-multiple-ciphers');
  process.exit(3);
}

// The queue's schema and statements, as ChunkQueueDatabase runs them.
const openQueue = () => {
  const db = new Database(file);
  db.pragma("cipher='sqlcipher'");
  db.pragma('legacy=4');
  db.pragma(`key="x'${hexKey}'"`);
  db.exec(`CREATE TABLE queued_chunks (
  recording_id  TEXT    NOT NULL,
  segment_number INTEGER NOT NULL,
  chunk_number  INTEGER NOT NULL,
  duration_ms   INTEGER NOT NULL,
  mime_type     TEXT    NOT NULL,
  audio         BLOB    NOT NULL,
  created_at    REAL    NOT NULL,
  stranded      INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (recording_id, segment_number, chunk_number)
);
CREATE INDEX queued_chunks_by_recording_stranded
  ON queued_chunks (recording_id, stranded);
CREATE TABLE queued_recordings (
  recording_id      TEXT PRIMARY KEY,
  status            TEXT NOT NULL DEFAULT 'active',
  user_notes        TEXT,
  recoverable_until REAL,
  created_at        REAL NOT NULL,
  updated_at        REAL NOT NULL
);
ALTER TABLE queued_recordings ADD COLUMN resume_pending INTEGER NOT NULL DEFAULT 0;
PRAGMA user_version = 2;`);
  db.pragma(`journal_mode = ${journalMode}`);
  db.pragma(`synchronous = ${synchronous}`);
  db.pragma(`secure_delete = ${secureDelete}`);
  if (autoCheckpoint !== undefined) db.pragma(`wal_autocheckpoint = ${autoCheckpoint}`);
  if (sizeLimit !== undefined) db.pragma(`journal_size_limit = ${sizeLimit}`);

  const upsertRecording = db.prepare(`INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)
VALUES (?, 'active', ?, ?)
ON CONFLICT (recording_id) DO UPDATE SET updated_at = excluded.updated_at`);
  const insertChunk = db.prepare(`INSERT OR REPLACE INTO queued_chunks
    (recording_id, segment_number, chunk_number, duration_ms, mime_type, audio, created_at, stranded)
VALUES (?, ?, ?, ?, ?, ?, ?, 0)`);
  const chunkLength = db.prepare(`SELECT LENGTH(audio) FROM queued_chunks
WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?`).pluck();
  const deleteChunk = db.prepare(`DELETE FROM queued_chunks
WHERE recording_id = ? AND segment_number = ? AND chunk_number = ?`);
  return {
    store: db.transaction((item) => {
      const now = Date.now() / 1000;
      upsertRecording.run(item.recording_id, now, now);
      insertChunk.run(item.recording_id, item.segment_number, item.chunk_num, item.duration_ms, item.mime_type, item.audio, now);
    }),
    // The number of chunks the acks deleted.
    remove: db.transaction((acks) => {
      let removed = 0;
      for (const a of acks) {
        if (chunkLength.get(a.recording_id, a.segment_number, a.chunk_num) === undefined) continue;
        deleteChunk.run(a.recording_id, a.segment_number, a.chunk_num);
        removed += 1;
      }
      return removed;
    }),
    close: () => db.close(),
  };
};
const queue = durable ? openQueue() : null;

// The same bytes as the C++ side: (i * 31 + n * 7) & 0xff.
const chunkAudio = n => {
  const b = Buffer.allocUnsafe(size);
  for (let i = 0; i < size; i += 1) b[i] = (i * 31 + n * 7) & 0xff;
  return b;
};
const chunks = Array.from({ length: count }, (_, n) => chunkAudio(n));
const item = n => ({
  recording_id: 'rec-bench', chunk_num: n, segment_number: 0, duration_ms: 1000,
  mime_type: 'audio/mp4', audio: chunks[n],
});

const socket = io(url, { transports: ['websocket'], reconnection: false, auth: { token: 'bench' } });
socket.on('connect_error', e => { console.error(`connect_error ${e.message}`); process.exit(1); });
socket.on('connect', () => {
  const start = process.hrtime.bigint();
  let done = 0;
  const finishWhenDone = () => {
    if (done !== count) return;
    console.log(`elapsed_ms ${Number(process.hrtime.bigint() - start) / 1e6}`);
    socket.close();
    queue?.close();
    process.exit(0);
  };

  if (!durable) {
    socket.on('ack', () => {
      done += 1;
      finishWhenDone();
    });
    for (let n = 0; n < count; n += 1) socket.emit('audio_chunk', item(n));
    return;
  }

  const batchLimit = 256;
  const batchDelayMs = 500;
  let batch = [];
  let awaited = 0;
  let atTurnEnd = null;
  let timer = null;
  const flush = () => {
    if (atTurnEnd !== null) clearImmediate(atTurnEnd);
    if (timer !== null) clearTimeout(timer);
    atTurnEnd = null;
    timer = null;
    if (batch.length === 0) return;
    done += queue.remove(batch);
    batch = [];
    finishWhenDone();
  };
  const flushAtTurnEnd = () => {
    atTurnEnd = null;
    if (awaited === 0 || batch.length === 0) flush();
    else timer ??= setTimeout(flush, batchDelayMs);
  };
  socket.on('ack', ack => {
    awaited = Math.max(0, awaited - 1);
    // Only a stored chunk leaves the queue; absent still means stored.
    if (ack && 'stored' in ack && ack.stored !== true) return;
    batch.push(ack);
    if (batch.length >= batchLimit) flush();
    else if (awaited === 0) atTurnEnd ??= setImmediate(flushAtTurnEnd);
    else timer ??= setTimeout(flush, batchDelayMs);
  });
  // One chunk per turn of the event loop, as chunks reach a sender, so that
  // acks and the heartbeat are handled while the stores go on.
  let n = 0;
  const storeAndSend = () => {
    queue.store(item(n));
    socket.emit('audio_chunk', item(n));
    awaited += 1;
    n += 1;
    if (n < count) setImmediate(storeAndSend);
  };
  storeAndSend();
});
