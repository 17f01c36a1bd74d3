// A scripted stand-in for the back-end on loopback. Tests tell it what to
// answer through /__script and read back what it received from /__requests.
// It is a fixture: it answers only what a test scripted.
import express from 'express';
import http from 'node:http';

const app = express();
const rules = [];
let requests = [];
const sockets = new Set();

const control = express.json({ limit: '10mb' });

// Node gives the headers as received as one flat [name, value, ...] list.
const pairs = flat => flat.flatMap((v, i) => (i % 2 ? [] : [[v, flat[i + 1]]]));

// { method, path, status, body, rawBody, rawBodyBase64, rawResponse, headers, delayMs, times, drop }
app.post('/__script', control, (req, res) => {
  if (!req.body || typeof req.body.path !== 'string') {
    res.status(400).json({ error: 'a rule needs a path' });
    return;
  }
  const rule = { times: Infinity, status: 200, delayMs: 0, headers: {}, ...req.body };
  rules.push(rule);
  res.json({ ok: true, rules: rules.length });
});
app.post('/__reset', (req, res) => {
  rules.length = 0;
  requests = [];
  res.json({ ok: true });
});
app.get('/__requests', (req, res) => res.json(requests));
// Cuts every open connection, as a lost network would.
app.post('/__drop-connections', (req, res) => {
  res.on('finish', () => { for (const s of sockets) s.destroy(); });
  res.json({ ok: true, count: sockets.size });
});

app.use(express.raw({ type: () => true, limit: '50mb' }));
app.use(async (req, res) => {
  const url = new URL(req.originalUrl, 'http://peer');
  const body = Buffer.isBuffer(req.body) ? req.body : Buffer.alloc(0);
  requests.push({
    method: req.method,
    path: url.pathname,
    rawPath: req.originalUrl.split('?')[0],
    rawQuery: url.search.startsWith('?') ? url.search.slice(1) : '',
    query: [...url.searchParams.entries()],
    headers: req.headers,
    rawHeaders: pairs(req.rawHeaders),
    body: body.toString('utf8'),
    bodyBase64: body.toString('base64'),
  });
  const rule = rules.find(r => r.times > 0
    && (r.method ?? req.method).toUpperCase() === req.method
    && (r.path === url.pathname || r.path === req.originalUrl.split('?')[0]));
  if (!rule) {
    res.status(404).json({ error: 'no scripted answer', method: req.method, path: url.pathname });
    return;
  }
  rule.times -= 1;
  if (rule.delayMs) await new Promise(r => setTimeout(r, rule.delayMs));
  if (rule.drop) { req.socket.destroy(); return; }
  // Bytes written to the socket as they are, for answers no HTTP server
  // library would produce (a final 1xx status, for one).
  if (rule.rawResponse !== undefined) { req.socket.end(Buffer.from(rule.rawResponse, 'latin1')); return; }
  res.status(rule.status);
  for (const [k, v] of Object.entries(rule.headers)) res.set(k, v);
  if (rule.rawBodyBase64 !== undefined) {
    res.send(Buffer.from(rule.rawBodyBase64, 'base64'));
  } else if (rule.rawBody !== undefined) {
    res.send(Buffer.from(rule.rawBody, 'utf8'));
  } else if (rule.body !== undefined) {
    res.json(rule.body);
  } else {
    res.end();
  }
});

const server = http.createServer(app);
server.on('connection', s => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
server.listen(Number(process.env.PORT ?? 0), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
process.on('SIGTERM', () => { for (const s of sockets) s.destroy(); server.close(() => process.exit(0)); });
