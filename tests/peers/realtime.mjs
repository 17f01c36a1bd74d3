// A socket.io 4 server on loopback that the realtime tests script over HTTP.
// It records every handshake and every event it receives (binary attachments
// as base64), answers "audio_chunk" by its "ack" policy, refuses handshakes
// when told to and can drop every connection the way a lost network does.
// It is a fixture: it does only what a test scripted.
import http from 'node:http';
import { Server } from 'socket.io';

let handshakes = [];
let events = [];
let chunkCount = 0;
// { mode: 'accept' | 'refuse', message, data, times, tokens }: times counts
// refusals left; with tokens, only a handshake carrying one of these tokens
// is refused (as a server refuses an expired token and takes a fresh one).
let auth = { mode: 'accept' };
const refuses = token => auth.mode === 'refuse' && (auth.times ?? Infinity) > 0 &&
  (!Array.isArray(auth.tokens) || auth.tokens.includes(token));
// { mode: 'auto' | 'none', stored, payloads: { chunk_num: object }, dropAfterChunks, record }
let ack = { mode: 'auto', record: true };
// Each received "join" answers with these server events, in order.
let onJoin = [];
// One copy per recording, segment and chunk number, as a real server keeps
// them: "<recording_id>|<segment>|<chunk>" -> byte length; repeats counted.
let held = new Map();
let duplicates = 0;

const readJson = req => new Promise((resolve, reject) => {
  const parts = [];
  req.on('data', p => parts.push(p));
  req.on('end', () => {
    const text = Buffer.concat(parts).toString('utf8');
    try { resolve(text ? JSON.parse(text) : {}); } catch (e) { reject(e); }
  });
});

// Buffers become {"_binaryBase64": ...} so a test can compare bytes.
const plain = value => {
  if (Buffer.isBuffer(value) || value instanceof ArrayBuffer || ArrayBuffer.isView(value)) {
    return { _binaryBase64: Buffer.from(value.buffer ? Buffer.from(value.buffer, value.byteOffset, value.byteLength) : value).toString('base64') };
  }
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
  }
  return value;
};

// The reverse: {"_binaryBase64": ...} in a scripted emit becomes a Buffer.
const revive = value => {
  if (Array.isArray(value)) return value.map(revive);
  if (value && typeof value === 'object') {
    if (typeof value._binaryBase64 === 'string') return Buffer.from(value._binaryBase64, 'base64');
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, revive(v)]));
  }
  return value;
};

const send = (res, status, body) => {
  res.writeHead(status, { 'content-type': 'application/json' });
  res.end(JSON.stringify(body));
};

const server = http.createServer(async (req, res) => {
  const path = new URL(req.url, 'http://peer').pathname;
  let body = {};
  try { body = req.method === 'POST' ? await readJson(req) : {}; } catch { return send(res, 400, { error: 'bad json' }); }
  switch (`${req.method} ${path}`) {
    case 'POST /__reset':
      handshakes = []; events = []; chunkCount = 0;
      auth = { mode: 'accept' }; ack = { mode: 'auto', record: true }; onJoin = [];
      held = new Map(); duplicates = 0;
      return send(res, 200, { ok: true });
    case 'POST /__auth':
      auth = { mode: 'accept', ...body };
      return send(res, 200, { ok: true });
    case 'POST /__ack':
      ack = { mode: 'auto', record: true, ...body };
      return send(res, 200, { ok: true });
    case 'POST /__on-join':
      onJoin = Array.isArray(body.events) ? body.events : [];
      return send(res, 200, { ok: true });
    case 'GET /__handshakes':
      return send(res, 200, handshakes);
    case 'GET /__held': {
      // { duplicates, recordings: { <id>: [[segment, chunk], ...] } }, sorted.
      const recordings = {};
      for (const key of held.keys()) {
        const [id, segment, chunk] = key.split('|');
        (recordings[id] ??= []).push([Number(segment), Number(chunk)]);
      }
      for (const list of Object.values(recordings)) list.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      return send(res, 200, { duplicates, recordings });
    }
    case 'GET /__events':
      return send(res, 200, { chunkCount, events });
    case 'POST /__emit': {
      // { event, args, times }: sent to every connected socket.
      for (let i = 0; i < (body.times ?? 1); i += 1) {
        for (const s of io.of('/').sockets.values()) s.emit(body.event, ...revive(body.args ?? []));
      }
      return send(res, 200, { ok: true, count: io.of('/').sockets.size });
    }
    case 'POST /__drop-connections': {
      const count = dropAll();
      return send(res, 200, { ok: true, count });
    }
    case 'POST /__server-disconnect': {
      // { close }: false leaves the namespace and keeps the engine open.
      for (const s of io.of('/').sockets.values()) s.disconnect(body.close ?? true);
      return send(res, 200, { ok: true });
    }
    case 'GET /__engines':
      return send(res, 200, { count: io.engine.clientsCount });
    default:
      if (path.startsWith('/socket.io')) return; // engine.io answers these
      return send(res, 404, { error: 'unknown control path', path });
  }
});

// --ping-interval <ms> lets a test see the heartbeat without waiting 25 s.
const arg = name => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : undefined; };
const io = new Server(server, {
  maxHttpBufferSize: 1e8,
  pingInterval: arg('--ping-interval') ?? 25000,
  pingTimeout: arg('--ping-timeout') ?? 20000,
});

// Cuts the TCP connection under every engine without a close frame.
const dropAll = () => {
  let count = 0;
  for (const s of io.of('/').sockets.values()) {
    const raw = s.conn?.transport?.socket?._socket ?? s.conn?.transport?.socket;
    if (raw && typeof raw.destroy === 'function') raw.destroy(); else s.conn.close();
    count += 1;
  }
  return count;
};

io.use((socket, next) => {
  const h = socket.handshake;
  handshakes.push({
    auth: h.auth,
    headers: h.headers,
    query: h.query,
    transport: socket.conn.transport.name,
    refused: refuses(h.auth?.token),
  });
  if (refuses(h.auth?.token)) {
    if (auth.times !== undefined) auth.times -= 1;
    const err = new Error(auth.message ?? 'unauthorized');
    if (auth.data !== undefined) err.data = auth.data;
    return next(err);
  }
  next();
});

io.on('connection', socket => {
  socket.onAny((name, ...args) => {
    if (name === 'audio_chunk') {
      chunkCount += 1;
      if (ack.record !== false) events.push({ socket: socket.id, name, args: plain(args) });
      const item = args[0] ?? {};
      const key = `${item.recording_id}|${item.segment_number}|${item.chunk_num}`;
      if (held.has(key)) duplicates += 1;
      else held.set(key, item.audio?.length ?? 0);
      const custom = ack.payloads?.[String(item.chunk_num)];
      if (custom !== undefined) socket.emit('ack', custom);
      else if (ack.mode === 'auto') {
        socket.emit('ack', {
          recording_id: item.recording_id,
          chunk_num: item.chunk_num,
          segment_number: item.segment_number,
          // A scripted "stored" goes out as given, null included.
          stored: 'stored' in ack ? ack.stored : true,
        });
      }
      if (ack.dropAfterChunks !== undefined && chunkCount === ack.dropAfterChunks) {
        delete ack.dropAfterChunks;
        setImmediate(dropAll);
      }
      return;
    }
    events.push({ socket: socket.id, name, args: plain(args) });
    if (name === 'join') for (const e of onJoin) socket.emit(e.event, ...(e.args ?? []));
  });
});

server.listen(Number(process.env.PORT ?? 0), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
process.on('SIGTERM', () => { io.close(); server.close(() => process.exit(0)); setTimeout(() => process.exit(0), 500); });
